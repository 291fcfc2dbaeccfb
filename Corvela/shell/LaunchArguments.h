#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvela {

// The words a launch of the program understands, checked before anything starts: the
// terminal actions (CommandLineAction), "--help" and "--version", the files to open, the run
// switches of demo mode, render runs and the device capability, and Qt's own options
// ("-platform xcb", "-style=Fusion", "--reverse"…). Any thread.
class LaunchArguments {
public:
    // The usage text that "--help" prints.
    static QString usage();

    // The refusal of `arguments` (the program first): the first word that is neither a
    // switch, a value of the switch before it, nor an existing file, named in a one-line
    // message; none when every word is understood. Terminal actions check their own words.
    static std::optional<QString> refusal(const QStringList& arguments);

    // Exit code of a refused launch, as of a misused terminal action.
    static constexpr int kRefusedExitCode = 2;
};

} // namespace corvela
