#include "shell/AppDelegate.h"
#include "shell/PelnorApp.h"

#include "languages/L10n.h"
#include "records/ZipFile.h"
#include "session/Engine.h"
#include "settings/AppLog.h"
#include "settings/LogFile.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"
#include "settings/screens/AboutSection.h"
#include "settings/screens/AiSection.h"

#include "AnsweringAlert.h"
#include "FakeHttpServer.h"
#include "ModelListRoute.h"
#include "SceneItems.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <format>

using pelnor::test::waitUntil;

namespace corvela {
namespace {

using pelnor::test::FakeHttpServer;
using test::itemNamed;
using test::scrollTo;

// The view model `section` of the first section view below `item` that has one of type T.
template <class T> T* sectionBelow(QQuickItem* item) {
    if (T* section = item->property("section").value<T*>()) {
        return section;
    }
    for (QQuickItem* child : item->childItems()) {
        if (T* section = sectionBelow<T>(child)) {
            return section;
        }
    }
    return nullptr;
}

// The program's settings window on the whole controller in a temporary home whose log files
// hold what the controller logged, as the program's do: an API key tested and kept through the AI
// section against a loopback service that knows it, and a Teams sign-in's token in the secret
// store.
class DiagnosticsExport : public ::testing::Test {
protected:
    static constexpr const char* kKey = "sk-right";
    static constexpr const char* kToken = "0.AXoA-refresh-token-3f9c1d7e";

    void SetUp() override {
        L10n::setLang(QStringLiteral("en"));
        test::serveModelListForOneKey(server);
        server.on("POST", "/v1/chat/completions", [](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply{.body = R"({"choices":[{"message":{"content":"ok"}}]})"};
        });
        Services services = home.services();
        // The controller's lines go to the log files of this home, in the program's form.
        services.log = [file = log](pelnor::LogLevel level, std::string_view line) {
            const bool warning =
                level == pelnor::LogLevel::Error || level == pelnor::LogLevel::Warn;
            file->submit(std::format("{} {} {}\n", logTimestamp(std::chrono::system_clock::now()),
                                     warning ? "W" : "I", line));
        };
        services.consentAlert = std::make_shared<test::AnsweringAlert>();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        services.settings->setValue("apiProvider", QStringLiteral("openai"));
        services.settings->setValue("apiBaseUrl",
                                    QString::fromStdString(server.url()) + QStringLiteral("/v1"));
        ASSERT_TRUE(services.secrets->setValue(QStringLiteral("teams_refresh_token"),
                                               QString::fromLatin1(kToken)));
        secrets = services.secrets;
        delegate = std::make_unique<AppDelegate>(std::move(services));
        delegate->engine().applyAiSettings();
        app = std::make_unique<PelnorApp>(*delegate, false);
    }
    void TearDown() override {
        app.reset();
        delegate.reset();
    }

    FakeHttpServer server;
    test::TempHome home;
    std::shared_ptr<LogFile> log = std::make_shared<LogFile>(logFolderPath().toStdString());
    std::shared_ptr<SecretStore> secrets;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<PelnorApp> app;
};

TEST_F(DiagnosticsExport, TheArchiveSavedFromTheAboutSectionHoldsNoKeyAndNoToken) {
    app->openWindow(QStringLiteral("settings"), true);
    QQuickWindow* window = app->window(QStringLiteral("settings"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The key, typed into the AI section and tested, is kept in the secret store.
    auto* ai = sectionBelow<AiSection>(window->contentItem());
    ASSERT_NE(ai, nullptr);
    ai->setApiKey(QString::fromLatin1(kKey));
    ai->startKeyTest();
    ASSERT_TRUE(waitUntil([&] { return !ai->testTask().running(); }));
    ASSERT_EQ(secrets->value(QStringLiteral("openai_api_key")), kKey);
    ASSERT_TRUE(delegate->engine().ai().apiAvailable());
    log->flush();

    // "Export diagnostics…" and the save panel's choice.
    QQuickItem* button =
        itemNamed(window->contentItem(), QStringLiteral("settings-export-diagnostics"));
    ASSERT_NE(button, nullptr);
    scrollTo(button);
    QTest::qWait(50);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    ASSERT_TRUE(QRectF(QPointF(0, 0), window->size()).contains(centre)) << "scrolled into view";
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    auto* about = sectionBelow<AboutSection>(window->contentItem());
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !about->archive().isEmpty(); })) << "the package was made";
    // A folder the panel offers exists.
    ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral("chosen"))));
    const QString chosen = home.path(QStringLiteral("chosen/diagnostics.zip"));
    about->saveArchive(QUrl::fromLocalFile(chosen));

    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << chosen.toStdString();
    const QByteArray bytes = file.readAll();
    const auto entries = ZipFile::entries(bytes);
    ASSERT_TRUE(entries.has_value());
    bool logged = false;
    for (const ZipFile::Entry& entry : *entries) {
        const auto data = ZipFile::data(entry, bytes);
        ASSERT_TRUE(data.has_value()) << entry.name.toStdString();
        EXPECT_FALSE(data->contains(kKey)) << entry.name.toStdString();
        EXPECT_FALSE(data->contains(kToken)) << entry.name.toStdString();
        // What was searched holds the program's log of the key test.
        logged = logged || (entry.name.endsWith(u"/native.log") && data->contains("[llm] "));
    }
    EXPECT_TRUE(logged) << "the log is in the archive";
}

} // namespace
} // namespace corvela
