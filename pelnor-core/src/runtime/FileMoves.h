#pragma once

#include <filesystem>
#include <optional>

namespace pelnor {

// Renames `from` to `to` unless `to` exists (a file, folder or link, even a dangling one): the
// file system decides in the same step, so a file another thread or program puts there at the
// same time is never replaced. False with errno set (EEXIST when `to` was taken). A file
// system without a refusing rename gets a hard link at `to` and loses the old name; only a
// folder there, or one without hard links either, has `to` checked first. Any thread.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Keeps a stored file that cannot be read beside, before anything is written in its place:
// renames it to the first free of "<file>.unreadable", "<file>.unreadable-2", … (never
// replacing a copy kept before) and gives that name; nothing when the file is missing or cannot
// be renamed (it is then left as it is). Any thread.
std::optional<std::filesystem::path> set_aside_unreadable(const std::filesystem::path& path);

} // namespace pelnor
