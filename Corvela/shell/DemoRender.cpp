#include "shell/DemoRender.h"

#include "async/CoreAwait.h"
#include "runtime/Clock.h"
#include "session/Engine.h" // and the parts it owns
#include "settings/AppLog.h"
#include "shell/Appearance.h"
#include "shell/PelnorApp.h"

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>

#include <chrono>

namespace corvela::DemoRender {

using namespace std::chrono_literals;

QCoro::Task<QStringList> render(PelnorApp& app, QString screen, QString language, QString folder,
                                std::shared_ptr<pelnor::Clock> clock) {
    const QString ending = language == u"en" ? QStringLiteral(".png")
                                             : QLatin1Char('-') + language + QStringLiteral(".png");
    QDir().mkpath(folder);
    QStringList written;
    if (screen == u"session") {
        appLog(QStringLiteral("W"),
               QStringLiteral("[demo] the caption overlay is not part of this build; nothing "
                              "rendered for the session screen"));
        co_return written;
    }
    QPointer<PelnorApp> self = &app;
    for (const Appearance::Look look : {Appearance::Look::dark, Appearance::Look::light}) {
        Appearance::apply(look);
        const QString lookName =
            look == Appearance::Look::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const char* prefix : {"mac-main-", "mac-ask-"}) {
            const bool ask = QByteArrayView(prefix) == "mac-ask-";
            QQuickWindow* window = self->makeWindow(
                QStringLiteral("mainSnapshot"),
                {{QStringLiteral("initialProject"), self->engine()->knowledge().targetProject()},
                 {QStringLiteral("initialAsk"), ask}});
            if (!window) {
                co_return written;
            }
            window->resize(kMainWidth, kMainHeight);
            window->setPosition(-4000, -4000);
            window->show();
            co_await awaitCore(clock->sleep(2500ms));
            if (!self) {
                co_return written;
            }
            const QImage image = window->grabWindow();
            window->close();
            window->deleteLater();
            const QString name = QString::fromLatin1(prefix) + lookName + ending;
            // A snapshot that cannot be made or written is left out.
            if (!image.isNull() && image.save(folder + QLatin1Char('/') + name, "PNG")) {
                written.push_back(name);
            }
        }
    }
    appLog(QStringLiteral("I"), QStringLiteral("[demo] main window rendered to ") + folder);
    co_return written;
}

} // namespace corvela::DemoRender
