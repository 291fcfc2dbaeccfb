#pragma once

#include <QString>

#include <expected>

namespace corvela {

// A new folder for files that leave the application (exports, archives, reminders):
// "export-" and a fresh UUID in the user's temporary directory. It is made with mode 0700 in
// one step that fails when the name exists, so on a shared /tmp no other user can read the
// meeting inside or have put a folder or link there first. Folders are not removed
// afterwards: the file in each is handed to the user or another program (a folder whose file
// could not be written goes with it).
class ExportFolder {
public:
    // The folder's path, or the file system's error. Any thread.
    [[nodiscard]] static std::expected<QString, QString> create();
};

} // namespace corvela
