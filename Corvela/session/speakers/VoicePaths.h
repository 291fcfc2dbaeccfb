#pragma once

#include <QString>

#include <filesystem>

// Paths of the voices concern's files, shared by VoiceControl's source files.
namespace corvela::voicepaths {

inline std::filesystem::path pathOf(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

// A project name taken from a file may only ever stand for one folder below the root.
inline bool isOneFolderName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

} // namespace corvela::voicepaths
