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

// The render run's snapshots: with "-demoScreen" other than "session" the main window on the
// target project (with its question page opened for "mac-ask-") in the dark and then the
// light look, each as "mac-main-<look>.png" and "mac-ask-<look>.png", one
// pixel per point at 1180 by 760, in `folder` ($XDG_DATA_HOME/Pelnor/demo-render). A render in
// an interface language other than English ends each name with "-" and the language
// ("mac-main-dark-zh.png"), so that runs in two languages keep their files apart. The
// session screen draws the caption overlay and its dock, which this build does not have
// yet: it writes nothing and says so. Each window is given 2.5 s on `clock` to lay out.
// Main thread; works offscreen.
namespace DemoRender {

inline constexpr int kMainWidth = 1180;
inline constexpr int kMainHeight = 760;

// Writes the snapshots of `screen` in the interface language `language`; the names of the
// files written, in order.
QCoro::Task<QStringList> render(PelnorApp& app, QString screen, QString language, QString folder,
                                std::shared_ptr<pelnor::Clock> clock);

} // namespace DemoRender
} // namespace corvela
