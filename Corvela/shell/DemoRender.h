#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

class QQuickWindow;

namespace pelnor {
class Clock;
}

namespace corvela {

class PelnorApp;

// The render run's snapshots, two pixels per point, in `folder` ($XDG_DATA_HOME/Pelnor/
// demo-render). With "-demoScreen" other than "session": the main window on the target
// project (with its question page opened for "mac-ask-") in the dark and then the light look,
// each as "mac-main-<look>.png" and "mac-ask-<look>.png" at 1180 by 760, each given 2.5 s on
// `clock` to lay out. The session screen: the caption overlay at 1100 by 420, centred 80
// under the top of the primary screen, with its dock below it 380 high, in the dark and then
// the light look: "mac-overlay-<look>.png", then the dock's notes and questions tabs as
// "mac-dock-0-<look>.png" and "mac-dock-1-<look>.png", each shot given 1 s. Without the
// program's own overlay the session screen writes nothing. A render in an interface language
// other than English ends each name with "-" and the language ("mac-main-dark-zh.png"), so
// that runs in two languages keep their files apart. Main thread; works offscreen.
namespace DemoRender {

inline constexpr int kMainWidth = 1180;
inline constexpr int kMainHeight = 760;
inline constexpr int kOverlayWidth = 1100;
inline constexpr int kOverlayHeight = 420;
inline constexpr int kOverlayTop = 80;
inline constexpr double kDockHeight = 380;

// Writes the snapshots of `screen` in the interface language `language`; the names of the
// files written, in order.
QCoro::Task<QStringList> render(PelnorApp& app, QString screen, QString language, QString folder,
                                std::shared_ptr<pelnor::Clock> clock);

} // namespace DemoRender
} // namespace corvela
