#pragma once

#include "platform/shortcuts/GlobalShortcuts.h"
#include "shell/HotKeyAction.h"

#include <QObject>

#include <functional>
#include <memory>

namespace corvela {

// The three global hot keys, Ctrl+Alt+Super with S (start or end a session), P (pause or
// resume listening) and O (the captions), held by the desktop (its portal, or X11 grabs) so
// that they work whichever program is in front. A key another program holds is left out and
// reported once; the others still work. Presses reach onAction on the main thread, after
// the event has been handled. Main thread only.
class HotKeys : public QObject {
    Q_OBJECT

public:
    explicit HotKeys(std::unique_ptr<GlobalShortcuts> desktop, QObject* parent = nullptr);
    ~HotKeys() override;

    std::function<void(HotKeyAction)> onAction;

    // Asks the desktop for the keys; once they are had, logs "[hotkeys] registered <n>
    // shortcuts". Nothing while installed or asking. When none can be had at all it says why
    // (once) and stays uninstalled, so that a later call tries again.
    void install();
    void uninstall();
    bool installed() const { return installed_; }
    int registered() const { return registered_; }

    // The ids the keys are registered under with the desktop.
    static QString idOf(HotKeyAction action);

private:
    std::unique_ptr<GlobalShortcuts> desktop_;
    bool asking_ = false;
    bool installed_ = false;
    int registered_ = 0;
    bool reportedLeftOut_ = false;
    bool reportedFailure_ = false;
};

} // namespace corvela
