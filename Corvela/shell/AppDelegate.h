#pragma once

#include "async/MainTask.h"
#include "session/Services.h"
#include "shell/HotKeyAction.h"
#include "shell/OverlayPanel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace corvela {

class Engine;

// The program's delegate: owns the session controller and the caption overlay, runs the
// launch sequence, performs the actions of the menu, the hot keys and the command-line
// actions, and stops in order. Entry points without a window reach it through shared().
// Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // The window actions of the scenes; absent until the scenes have stored them, and an
    // absent one does nothing.
    struct WindowActions {
        std::function<void()> openWorkspace;
        // Brings the program to the front and opens the start window.
        std::function<void()> openRecords;
        // Opens the start window without bringing the program to the front.
        std::function<void()> openStart;
        // Brings the program to the front and opens the end window.
        std::function<void()> openEnd;
    };

    // Builds the controller over `services`; becomes shared() as its last step.
    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate* shared();

    Engine& engine() { return *engine_; }
    OverlayPanel* overlay() { return overlay_.get(); }
    void setOverlay(std::unique_ptr<OverlayPanel> overlay) { overlay_ = std::move(overlay); }
    void setWindowActions(WindowActions actions) { windows_ = std::move(actions); }
    // Installs the hot keys when "hotkeys" is on at launch and whenever it is turned on; set
    // by the program before launch().
    void setHotKeyInstaller(std::function<void()> install) { installHotKeys_ = std::move(install); }
    // Releases the hot keys whenever "hotkeys" is turned off; set by the program before launch().
    void setHotKeyRemover(std::function<void()> remove) { removeHotKeys_ = std::move(remove); }
    // Checks for updates when one is due; set by the program before launch().
    void setUpdateCheck(std::function<void()> check) { checkUpdates_ = std::move(check); }
    // Runs after the controller's start-up (the render run's snapshots).
    void setAfterStart(std::function<QCoro::Task<>(Engine&)> after) {
        afterStart_ = std::move(after);
    }

    // Once: appearance, hot keys, the update check and the controller's start-up (not waited
    // for).
    void launch();
    const MainTask& startTask() const { return startTask_; }

    // The end action of the menu, the overlay and the start/stop hot key: pauses listening
    // while the end form is open and opens it.
    void requestEnd();
    // Hides the overlay and brings the start window to the front.
    void returnToStartWindow();
    void handleHotKey(HotKeyAction action);
    // The program becomes active (true) or another program does (false).
    void activeChanged(bool active);
    // The desktop asks for the program again (launcher or a second launch).
    void reopen();
    // Files the program was opened with (by a second launch): meeting packages (".corvela",
    // any case) in order, else the first other file for import. Packages are taken into the
    // target project one after the other, each waited for before the next, also across
    // calls.
    void openFiles(const QStringList& paths);
    const MainTask& packagesTask() const { return packagesTask_; }

    // Before the process ends: stops capture and the recognizer within the controller's
    // bounds and writes the settings and the log to disk. Nothing restarts afterwards.
    void prepareForExit();

private:
    static QCoro::Task<> startSessionByHotKey(QPointer<AppDelegate> self);
    static QCoro::Task<> takePackagesIn(QPointer<AppDelegate> self);
    static void run(const std::function<void()>& action);

    std::unique_ptr<Engine> engine_;
    std::unique_ptr<OverlayPanel> overlay_;
    WindowActions windows_;
    std::function<void()> installHotKeys_;
    std::function<void()> removeHotKeys_;
    std::function<void()> checkUpdates_;
    std::function<QCoro::Task<>(Engine&)> afterStart_;
    MainTask startTask_;
    MainTask hotKeyStart_;
    QStringList packagesWaiting_;
    MainTask packagesTask_;
    static inline QPointer<AppDelegate> shared_;
};

} // namespace corvela
