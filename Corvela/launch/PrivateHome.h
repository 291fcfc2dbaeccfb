#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace corvela {

// A throw-away home for a run kept apart from the user's data (RunModes::isKeptApart): a
// fresh folder that HOME, the XDG base folders and the documents folder point at for the
// rest of the process, so that the demo's settings, records, session snapshot, recordings,
// models and log land there and nothing of the user's is read or written. The folder goes
// with the object; no disk cache is kept in it. The X11 cookie stays reachable: a display
// that needs it keeps working.
// Main thread, before anything reads those folders.
class PrivateHome {
public:
    // Makes the folder and points the process at it; none when it cannot be made.
    [[nodiscard]] static std::unique_ptr<PrivateHome> enter();
    ~PrivateHome();

    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    // The folder every base folder now lies in.
    [[nodiscard]] QString path() const { return folder_.path(); }
    // The user's own data folder as it was before: where a render run leaves its snapshots.
    [[nodiscard]] const QString& userDataHome() const { return userDataHome_; }

private:
    PrivateHome(const QString& parent, QString userDataHome);

    QTemporaryDir folder_;
    const QString userDataHome_;
};

} // namespace corvela
