/*
 * Shows the application's real windows in each look, waits a fixed time for them to settle and
 * writes what they draw as PNG files. render() builds the name ending, creates the folder and
 * hands over to one of two coroutines: renderMain() makes a fresh window for each picture, while
 * renderSession() reuses the caption overlay and dock that already exist. Both pass their list to
 * save(), which appends a name after a successful write, so the result lists files that exist.
 * Other code can run during a wait and destroy a window, so windows are held in QPointers and
 * tested again afterwards.
 */
#include "shell/DemoRender.h"

#include "async/CoreAwait.h"
#include "captions/screens/CaptionPanel.h"
#include "captions/screens/Snapshot.h"
#include "runtime/Clock.h"
#include "session/Engine.h" // and the parts it owns
#include "settings/AppLog.h"
#include "settings/Settings.h"
#include "shell/Appearance.h"
#include "shell/PelnorApp.h"
#include "workspace/screens/WorkspaceDock.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <chrono>

namespace corvela::DemoRender {
namespace {

using namespace std::chrono_literals;

QString lookName(Appearance::Look look) {
    return look == Appearance::Look::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// Writes `window`'s picture as `name` in `folder`; a picture that cannot be made or written
// is left out.
QCoro::Task<> save(QPointer<QQuickWindow> window, QString folder, QString name,
                   QStringList& written) {
    // `written` refers to a list in the caller's coroutine frame. It stays valid because both
    // callers await this call to its end.
    if (!window) {
        co_return;
    }
    const std::optional<QImage> image = co_await snapshotBitmap(*window->contentItem());
    // The name is recorded only once the write reports success, so a failed picture shortens the
    // list and the run goes on.
    if (image && image->save(folder + QLatin1Char('/') + name, "PNG")) {
        written.push_back(name);
    }
}

QCoro::Task<QStringList> renderMain(PelnorApp& app, QString ending, QString folder,
                                    std::shared_ptr<pelnor::Clock> clock) {
    QStringList written;
    // The application object can go away during a wait, when the reference `app` would dangle;
    // `self` turns null instead and is what the loop tests.
    QPointer<PelnorApp> self = &app;
    for (const Appearance::Look look : {Appearance::Look::dark, Appearance::Look::light}) {
        Appearance::apply(look);
        for (const char* prefix : {"mac-main-", "mac-ask-"}) {
            // The view compares the characters; `==` on two plain char pointers would compare
            // addresses.
            const bool ask = QByteArrayView(prefix) == "mac-ask-";
            // The look is applied before the window is made, so the window starts in it. The
            // question page is also chosen at creation, which is why each of the four pictures has
            // its own window.
            QPointer<QQuickWindow> window = self->makeWindow(
                QStringLiteral("mainSnapshot"),
                {{QStringLiteral("initialProject"), self->engine()->knowledge().targetProject()},
                 {QStringLiteral("initialAsk"), ask}});
            if (!window) {
                co_return written;
            }
            window->resize(kMainWidth, kMainHeight);
            // The window must be shown to be laid out and drawn; this position normally keeps it
            // outside the visible desktop meanwhile.
            window->setPosition(-4000, -4000);
            window->show();
            co_await awaitEnd(clock->sleep(2500ms));
            if (!self) {
                co_return written;
            }
            co_await save(window, folder, QString::fromLatin1(prefix) + lookName(look) + ending,
                          written);
            // save() waits as well, so both pointers are tested once more before the window is
            // closed and `self` is used for the next one.
            if (!self || !window) {
                co_return written;
            }
            window->close();
            // Closing does not free the window object. Deferred deletion lets its pending events
            // finish and keeps the four windows from piling up.
            window->deleteLater();
        }
    }
    appLog(QStringLiteral("I"), QStringLiteral("[demo] main window rendered to ") + folder);
    co_return written;
}

QCoro::Task<QStringList> renderSession(PelnorApp& app, QString ending, QString folder,
                                       std::shared_ptr<pelnor::Clock> clock) {
    QStringList written;
    CaptionPanel* panel = app.captionPanel();
    QPointer<QQuickWindow> overlay = panel ? panel->window() : nullptr;
    QPointer<WorkspaceDock> dock = panel ? panel->dock() : nullptr;
    if (!overlay || !dock) {
        appLog(QStringLiteral("W"),
               QStringLiteral("[demo] no caption overlay to render the session screen"));
        co_return written;
    }
    // This may be null. The overlay pictures are then still made and the dock pictures are left
    // out.
    QPointer<QQuickWindow> dockWindow =
        overlay->findChild<QQuickWindow*>(QStringLiteral("caption-dock"));
    Engine& engine = *app.engine();
    // Both settings are written before the first shot and hold for all four; the wait gives the
    // dock time to follow them.
    engine.services().settings->setValue(QStringLiteral("dockMode"), QStringLiteral("bottom"));
    engine.services().settings->setValue(QStringLiteral("dockHeight"), kDockHeight);
    co_await awaitEnd(clock->sleep(1s));

    // One pass of the loop. `overlay` tells whether the overlay is pictured besides the dock, and
    // `tab` selects the dock's page and enters its file name. The four shots give at most six
    // files: two of the overlay and four of the dock.
    struct Shot {
        Appearance::Look look;
        bool overlay;
        int tab;
    };
    for (const Shot shot :
         {Shot{Appearance::Look::dark, true, 0}, Shot{Appearance::Look::dark, false, 1},
          Shot{Appearance::Look::light, true, 0}, Shot{Appearance::Look::light, false, 1}}) {
        if (!overlay || !dock) {
            co_return written;
        }
        Appearance::apply(shot.look);
        // These windows were made before the look changed, so it is also applied to each of them
        // directly.
        Appearance::applyTo(overlay);
        if (dockWindow) {
            Appearance::applyTo(dockWindow);
        }
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // For an available area 1920 wide starting at 0, the centre is 959 and the overlay's
            // left edge 959 - 550 = 409.
            overlay->setGeometry(area.center().x() - kOverlayWidth / 2, area.top() + kOverlayTop,
                                 kOverlayWidth, kOverlayHeight);
            // The dock gets its full height below the overlay whatever room the screen of
            // this run leaves (offscreen it is 800 by 600), so the pictures do not depend
            // on it.
            const double below = kOverlayTop + kOverlayHeight + DockGeometry::kGap + kDockHeight;
            // The overlay's top and height and the dock add up to 80 + 420 + 380 = 880 before the
            // gap, so a height of 600 is replaced by `below`, while a taller area keeps its own
            // height.
            dock->setScreenFrame(QRectF(area.left(), area.top(), area.width(),
                                        std::max<double>(area.height(), below)));
        }
        panel->show();
        if (dockWindow && dockWindow->isVisible()) {
            dockWindow->raise();
        }
        engine.session().setWorkspaceTab(shot.tab);
        dock->show();
        co_await awaitEnd(clock->sleep(1s));
        if (!overlay || !dock) {
            co_return written;
        }
        if (shot.overlay) {
            co_await save(overlay, folder,
                          QStringLiteral("mac-overlay-") + lookName(shot.look) + ending, written);
        }
        // Saving the overlay may have waited, so the dock is tested again here and not only after
        // the sleep.
        if (dock && dock->made() && dockWindow) {
            co_await save(dockWindow, folder,
                          QStringLiteral("mac-dock-%1-").arg(shot.tab) + lookName(shot.look) +
                              ending,
                          written);
        }
    }
    appLog(QStringLiteral("I"), QStringLiteral("[demo] rendered to ") + folder);
    co_return written;
}

} // namespace

QCoro::Task<QStringList> render(PelnorApp& app, QString screen, QString language, QString folder,
                                std::shared_ptr<pelnor::Clock> clock) {
    // Only the exact code "en" gets the bare ending; "en-GB" would give "-en-GB.png".
    const QString ending = language == u"en" ? QStringLiteral(".png")
                                             : QLatin1Char('-') + language + QStringLiteral(".png");
    QDir().mkpath(folder);
    if (screen == u"session") {
        co_return co_await renderSession(app, ending, folder, std::move(clock));
    }
    co_return co_await renderMain(app, ending, folder, std::move(clock));
}

} // namespace corvela::DemoRender
