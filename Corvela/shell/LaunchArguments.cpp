/*
 * Checks a command line word by word against two tables of switches. refusal() looks each word up
 * with find(), and taken() says how many of the following words belong to the switch, so that a
 * value is not mistaken for a file name. A word that fits no switch must be an existing file; the
 * first that is not ends the check with a message. Words such as "--help" are in neither table, so
 * they have to be handled before this check.
 */
#include "shell/LaunchArguments.h"

#include "shell/DeviceCapability.h"

#include <QFileInfo>

#include <array>

namespace corvela {
namespace {

// How many words after a switch belong to it.
enum class Takes { nothing, value, optionalValue, optionalSwitch };

// Names are stored with one dash. refusal() shortens a two-dash word only for Qt's options, so
// "--platform" is known while "--demo" is refused.
struct Switch {
    const char* name;
    Takes takes;
};

// The program's run switches (case counts, as their readers compare them exactly).
constexpr std::array kProgramSwitches{
    Switch{"-demo", Takes::optionalValue},
    Switch{"-demoRender", Takes::value},
    Switch{"-demoScreen", Takes::value},
    Switch{"-demoTab", Takes::value},
    Switch{"-demoStore", Takes::nothing},
    Switch{"-allowPreciseOnSlowDevice", Takes::optionalSwitch},
};

// Qt's application options, which QGuiApplication and QApplication take out of the
// arguments themselves; each may also be written with two dashes.
constexpr std::array kQtSwitches{
    Switch{"-platform", Takes::value},
    Switch{"-platformpluginpath", Takes::value},
    Switch{"-platformtheme", Takes::value},
    Switch{"-plugin", Takes::value},
    Switch{"-qwindowgeometry", Takes::value},
    Switch{"-qwindowicon", Takes::value},
    Switch{"-qwindowtitle", Takes::value},
    Switch{"-session", Takes::value},
    Switch{"-display", Takes::value},
    Switch{"-geometry", Takes::value},
    Switch{"-name", Takes::value},
    Switch{"-title", Takes::value},
    Switch{"-visual", Takes::value},
    Switch{"-style", Takes::value},
    Switch{"-stylesheet", Takes::value},
    Switch{"-reverse", Takes::nothing},
    Switch{"-nograb", Takes::nothing},
    Switch{"-dograb", Takes::nothing},
    Switch{"-sync", Takes::nothing},
    Switch{"-widgetcount", Takes::nothing},
};

// Qt's options written as one word with their value ("-style=Fusion").
constexpr std::array kQtJoinedPrefixes{"-qmljsdebugger=", "-style=", "-stylesheet="};

const Switch* find(const auto& switches, const QString& word) {
    for (const Switch& candidate : switches) {
        if (word == QLatin1String(candidate.name)) {
            return &candidate;
        }
    }
    return nullptr;
}

// The words after `at` that the switch takes.
qsizetype taken(const Switch& found, const QStringList& arguments, qsizetype at) {
    // A switch that ends the line takes nothing and is not refused for its absent value.
    const bool hasNext = at + 1 < arguments.size();
    switch (found.takes) {
    case Takes::nothing:
        return 0;
    case Takes::value:
        return hasNext ? 1 : 0;
    // In "-demo -demoRender 1" the word after -demo starts with a dash, so it is left to be read
    // as a switch of its own.
    case Takes::optionalValue:
        return hasNext && !arguments[at + 1].startsWith(u'-') ? 1 : 0;
    // A next word that switchValue() does not accept is left for the loop, which then reads it as
    // a switch or a file.
    case Takes::optionalSwitch:
        return hasNext && DeviceCapability::switchValue(arguments[at + 1]) ? 1 : 0;
    }
    return 0;
}

QString refused(const QString& word, const QString& why) {
    return QStringLiteral("pelnor: ") + why + QStringLiteral(" \"") + word +
           QStringLiteral("\" (pelnor --help lists what it understands)");
}

} // namespace

QString LaunchArguments::usage() {
    return QStringLiteral(
        "usage: pelnor [FILE...]             start Corvela, or bring the running copy forward\n"
        "                                    (FILE: meeting packages or a file to import)\n"
        "       pelnor start [PROJECT]       start a session, filed in PROJECT (empty: the\n"
        "                                    last project)\n"
        "       pelnor end [--discard]       end the session and save the record, or discard it\n"
        "       pelnor pause                 pause listening (releasing the microphone), or\n"
        "                                    resume\n"
        "       pelnor ask QUESTION          the knowledge base's answer\n"
        "       pelnor --version | --help\n"
        "\n"
        "The actions start Corvela when it is not running. Demo mode and snapshots:\n"
        "       pelnor -demo [LANGUAGE]      the built-in sample meeting\n"
        "       pelnor -demo LANGUAGE -demoRender 1 -demoScreen SCREEN\n"
        "                                    write snapshots of SCREEN and quit\n"
        "Qt's own options (-platform, -display, -style…) are taken as well.");
}

std::optional<QString> LaunchArguments::refusal(const QStringList& arguments) {
    // Index 0 is the program. For "-demo zh -demoRender 1", -demo at 1 takes "zh" and moves at to
    // 2, the loop steps to 3, -demoRender takes "1", and at passes the end with nothing refused.
    for (qsizetype at = 1; at < arguments.size(); ++at) {
        const QString& word = arguments[at];
        if (const Switch* own = find(kProgramSwitches, word)) {
            at += taken(*own, arguments, at);
            continue;
        }
        // Qt reads "--platform" as "-platform".
        const QString single = word.startsWith(QLatin1String("--")) ? word.mid(1) : word;
        if (const Switch* qt = find(kQtSwitches, single)) {
            at += taken(*qt, arguments, at);
            continue;
        }
        bool joined = false;
        for (const char* prefix : kQtJoinedPrefixes) {
            joined = joined || single.startsWith(QLatin1String(prefix));
        }
        if (joined) {
            continue;
        }
        // Tested before the file check, so a file whose name begins with a dash needs a path in
        // front, as in "./-notes".
        if (word.startsWith(u'-')) {
            return refused(word, QStringLiteral("unknown option"));
        }
        // A directory is refused too, and a relative path is resolved against the current
        // directory.
        if (!QFileInfo(word).isFile()) {
            return refused(word, QStringLiteral("neither an action nor a file:"));
        }
    }
    return std::nullopt;
}

} // namespace corvela
