#pragma once

#include <filesystem>

// The user's folders as the XDG base-directory and user-directory conventions place them, for
// the code that cannot ask Qt. A variable that is unset, empty or not an absolute path counts
// as unset, as the conventions say. Read from the environment on every call; any thread.
namespace pelnor::UserFolders {

// $HOME, else the user's home in the password database, else the temporary folder.
[[nodiscard]] std::filesystem::path home();

// $XDG_DATA_HOME, else ~/.local/share.
[[nodiscard]] std::filesystem::path dataHome();

// $XDG_CONFIG_HOME, else ~/.config.
[[nodiscard]] std::filesystem::path configHome();

// The documents folder: $XDG_DOCUMENTS_DIR, else its line in user-dirs.dirs of the config
// folder (a "$HOME/" start replaced by the home folder), else ~/Documents.
[[nodiscard]] std::filesystem::path documents();

} // namespace pelnor::UserFolders
