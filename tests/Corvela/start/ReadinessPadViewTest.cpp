/*
 * Drives the readiness pad as a user would, through a loaded QML screen and a real Engine whose
 * sound server, recognizers and model hub are fakes. SetUp wires the fakes into the services
 * before the engine takes them over; load() then shows the pad and returns once the first check is
 * done. The tests click by object name and read the results back from the screen, from the pad
 * object and from the engine. Checks and downloads finish later than the call that starts them, so
 * changed state is awaited rather than read at once.
 */
#include "start/screens/ReadinessPad.h"

#include "platform/sound/FakeSoundServer.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "FakeHttpServer.h"
#include "GatedRecognizers.h"
#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;

// The only source the fake sound server lists by default. The blocked test takes it away before
// loading and gives it back later.
const SoundServer::Source kMicrophone{1, "usb", "USB Microphone", 16'000, 1, false};

// The start screen's pad on the whole controller in a temporary home, with fakes only at the
// platform edge and the model hub a loopback server that hands out any file. The precise
// model may run here and is not installed, so the checklist offers it.
class ReadinessPadView : public ::testing::Test {
protected:
    void SetUp() override {
        hub.fallback([](const pelnor::test::FakeHttpServer::Request&) {
            return pelnor::test::FakeHttpServer::Reply{.body = "gguf",
                                                       .contentType = "application/octet-stream"};
        });
        // Set before the ModelStore::Device below is filled from it; set later, the store would
        // still be built with the earlier value.
        home.device.preciseAllowed = true;
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        // The model store is handed downloadSources in the next statement, so the host has to be
        // in place first for downloads to reach the loopback hub.
        services.downloadSources.modelHost = QString::fromStdString(hub.url());
        services.modelStore = std::make_shared<ModelStore>(
            ModelStore::Device{home.device.preciseAllowed, home.device.belowHardwareLine},
            services.downloadSources, home.clock);
        services.recognizers = recognizers;
        // Keeps a typed handle to the fake before services is moved into the engine. The static
        // cast relies on TempHome supplying a FakeSoundServer, as nothing checks it at run time.
        sound = std::static_pointer_cast<FakeSoundServer>(services.soundServer);
        sound->setSources({kMicrophone});
        engine = std::make_unique<Engine>(std::move(services));
        // The default language stored above is taken up here, the same pair of steps
        // switchLanguage uses.
        engine->applyAiSettings();
    }
    void TearDown() override {
        // The screen goes first because its QML holds a raw pointer to the engine. The gated
        // recognizers are then released so that a start still in progress can end before the
        // engine is destroyed.
        screen.reset();
        recognizers->releaseAll();
        EXPECT_TRUE(waitUntil([this] { return !engine->recognizer().lastStart().running(); }));
    }

    // Loads the pad and waits for its first check.
    ReadinessPad* load() {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Start"), QStringLiteral("ReadinessPadView"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())}},
            QSize(560, 0));
        if (!screen->ready()) {
            return nullptr;
        }
        auto* pad = screen->root()->property("pad").value<ReadinessPad*>();
        EXPECT_TRUE(pad);
        // Both conditions are needed: before the first check has begun, the pad may be not
        // checking and still have no items.
        EXPECT_TRUE(waitUntil([pad] { return pad && pad->hasItems() && !pad->checking(); }));
        screen->settle();
        return pad;
    }
    QString summary() const {
        return screen->find(QStringLiteral("pad-readiness-summary"))->property("text").toString();
    }
    // Counts the rows instead of asking whether one exists, so an expected 1 also catches a row
    // shown twice.
    qsizetype rowsShown(const char* id) const {
        return screen->findAll(QStringLiteral("readiness-row-") + QString::fromLatin1(id)).size();
    }
    // The interface language switched the way the settings window switches it.
    void switchLanguage(const QString& lang) {
        engine->services().settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
    }

    // Members are destroyed from the last to the first, so the screen and the engine are gone
    // before the temporary home and the hub they use.
    pelnor::test::FakeHttpServer hub;
    test::TempHome home;
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    std::shared_ptr<FakeSoundServer> sound;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Screen> screen;
};

TEST_F(ReadinessPadView, AFixClickedInTheOpenPadDownloadsTheModelAndTheRowGoes) {
    ReadinessPad* pad = load();
    ASSERT_TRUE(pad);
    // The one optional item is the precise model: missing, but not stopping the start, so the
    // closed pad counts it without giving it a row.
    EXPECT_EQ(summary(), "Ready to start; 1 optional");
    EXPECT_EQ(rowsShown("precise"), 0) << "closed while the session can start";
    EXPECT_TRUE(screen->find(QStringLiteral("pad-readiness-chevron"))->isVisible());
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("pad-readiness"))),
              "Ready to start; 1 optional");

    ASSERT_TRUE(screen->click(QStringLiteral("pad-readiness")));
    EXPECT_TRUE(pad->isOpen());
    ASSERT_EQ(rowsShown("precise"), 1);
    EXPECT_EQ(rowsShown("mic"), 1);
    QQuickItem* fix = screen->find(QStringLiteral("readiness-fix-precise"));
    ASSERT_TRUE(fix);
    EXPECT_EQ(Screen::accessibleName(fix), "Download & use");
    // The callback lets grab switch the interface language. The check after it makes sure English
    // is back, since the rest of the test reads English texts.
    screen->grab(QStringLiteral("start"), QStringLiteral("readiness-open"),
                 [this](const QString& lang) { switchLanguage(lang); });
    EXPECT_EQ(Screen::accessibleName(fix), "Download & use") << "back in English";

    ASSERT_TRUE(screen->click(fix));
    // Installed: the offer is gone and the controller switched to the precise recognizer.
    ASSERT_TRUE(waitUntil([&] { return rowsShown("precise") == 0 && !pad->fixing(); }));
    EXPECT_TRUE(ModelStore::isInstalled(QStringLiteral("0.6B")));
    EXPECT_EQ(engine->recognizerEngine(), RecognizerEngine::precise);
    // The rows may change with each check, so the local row is looked for only once no check is
    // running.
    ASSERT_TRUE(waitUntil([&] { return !pad->checking(); }));
    screen->settle();
    EXPECT_EQ(rowsShown("local"), 1);
}

TEST_F(ReadinessPadView, WhatStopsTheStartShowsWhileClosed) {
    // Emptied before load(), so that the very first check already finds no microphone.
    sound->setSources({});
    ReadinessPad* pad = load();
    ASSERT_TRUE(pad);
    EXPECT_EQ(summary(), "1 thing to take care of before starting");
    EXPECT_EQ(rowsShown("mic"), 1);
    EXPECT_EQ(rowsShown("precise"), 0);
    screen->grab(QStringLiteral("start"), QStringLiteral("readiness-blocked"),
                 [this](const QString& lang) { switchLanguage(lang); });

    ASSERT_TRUE(screen->click(QStringLiteral("pad-readiness")));
    EXPECT_EQ(rowsShown("mic"), 1);
    EXPECT_EQ(rowsShown("precise"), 1) << "open: every item";
    // The second click closes the pad again: the optional precise row goes, while mic stays
    // because it still stops the start.
    ASSERT_TRUE(screen->click(QStringLiteral("pad-readiness")));
    EXPECT_EQ(rowsShown("precise"), 0);
    EXPECT_EQ(rowsShown("mic"), 1);

    // A microphone plugged in: the next check clears the item.
    sound->setSources({kMicrophone});
    // The test asks for a new check itself and then waits for the summary to move from "1 thing to
    // take care of" to the one optional item left, precise.
    pad->refresh();
    ASSERT_TRUE(waitUntil([&] { return summary() == u"Ready to start; 1 optional"; }));
    EXPECT_EQ(rowsShown("mic"), 0);
}

} // namespace
} // namespace corvela
