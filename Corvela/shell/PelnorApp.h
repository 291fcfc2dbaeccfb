#pragma once

#include "shell/LocalizedWindowTitle.h"
#include "shell/ShellMenu.h"
#include "shell/UpdateGate.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace corvela {

class AppDelegate;
class CaptionOverlayPanel;
class CaptionPanel;
class Engine;
class TrayIcon;

// The program's scenes: the tray icon with its menu, the three single-instance windows
// "start" (1120 by 740, centred), "end" (sized to its content, centred) and "workspace" (560
// by 680), and the settings window. Their QML comes from the program's resources; what goes
// inside them comes with the screens. The windows are titled in the interface language and
// retitled when it changes. Main thread only.
class PelnorApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program")
    Q_PROPERTY(corvela::ShellMenu* menu READ menu CONSTANT)
    // The update gate of the start and workspace windows; none without an update checker.
    Q_PROPERTY(corvela::UpdateGate* gate READ gate CONSTANT)
    // The session controller; every window also gets it as its required `engine`.
    Q_PROPERTY(corvela::Engine* engine READ engine CONSTANT)

public:
    // `trayAvailable` false puts the menu into the start window.
    PelnorApp(AppDelegate& delegate, bool trayAvailable, UpdateGate* gate = nullptr,
              QObject* parent = nullptr);
    ~PelnorApp() override;

    ShellMenu* menu() const { return menu_.get(); }
    // The tray item; none where the desktop has no tray.
    TrayIcon* tray() const { return tray_.get(); }
    UpdateGate* gate() const { return gate_; }
    Engine* engine() const;

    // The tray label's first showing: stores the window actions in the delegate and opens
    // the start window when no session runs, else shows the captions.
    void shown();

    // Opens the window `id` ("start", "end", "workspace", "settings"), making it on first
    // use; `activate` also brings it to the front with the keyboard focus.
    void openWindow(const QString& id, bool activate);
    void dismissWindow(const QString& id);
    // The window `id` once it has been made; none before.
    QQuickWindow* window(const QString& id) const;

    // A new window of the scene `id`, apart from the scene's own, with `properties` besides
    // the app and the controller; none when `id` names no scene. "mainSnapshot" is the render
    // run's main window (its "initialProject" and "initialAsk" given). The caller owns it.
    QQuickWindow* makeWindow(const QString& id, const QVariantMap& properties = {});
    // The caption panel of the overlay this program made, with its dock, made now if it was
    // not yet; none while the delegate holds an overlay of its own.
    CaptionPanel* captionPanel() const;

    // The start window's session has started: the overlay comes up, the window closes.
    Q_INVOKABLE void startedFromStartWindow();
    // The end form is finished: the end window closes and, when the session has ended, the
    // start window comes back.
    Q_INVOKABLE void endFormDone();

    // The settings window's "Export diagnostics…": the diagnostics package of the running
    // controller, made at once; empty when it could not be made (the failure is logged).
    Q_INVOKABLE QString exportDiagnostics() const;

    // Whether a window has been drawn yet (see firstWindowShown).
    bool windowShown() const { return windowShown_; }

    // The files among the launch arguments (the program first), as absolute paths.
    static QStringList openedFiles(const QStringList& arguments);

    // The whole program, from main().
    static int main(int argc, char** argv);

signals:
    // Once per run: the first of the program's windows has drawn its first frame, so the
    // plugins and the QML of start-up are loaded; or the tray's first showing opened no
    // window. What measures the main thread's answers starts here.
    void firstWindowShown();

private:
    void retitle();
    void noteShown();
    // The caption panel, when the delegate has no overlay yet.
    void makeOverlay();
    QString titleOf(const QString& id) const;

    AppDelegate& delegate_;
    std::unique_ptr<QQmlEngine> qml_;
    std::unique_ptr<ShellMenu> menu_;
    UpdateGate* gate_;
    std::unique_ptr<TrayIcon> tray_;
    QHash<QString, QPointer<QQuickWindow>> windows_;
    bool windowShown_ = false;
    CaptionOverlayPanel* ownOverlay_ = nullptr;
};

} // namespace corvela
