#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The readers of the launch arguments that make a run special: demo mode with its sample
// meeting, the render run that writes window snapshots and quits, and the switches read by
// the demo seeding and the device capability. A reader with a value scans the arguments from
// the first on, stops at the first argument exactly equal to its flag (case counts) and takes
// the argument right after it.
//
// Each reader looks at the arguments every time it is called; nothing is cached. The
// arguments are the process's whole list, the program path first; a list may be passed
// instead. Any thread.
namespace corvela::Demo {

// The process's launch arguments as the kernel holds them (/proc/self/cmdline), so that they
// can be read on any thread before and after the application object exists. Empty when
// they cannot be read, which makes every reader answer its default.
QStringList processArguments();

// "-demo" [language]: none when absent (demo mode off); "zh" when it is the last argument or
// the next one begins with "-"; else the next argument.
std::optional<QString> language(const QStringList& arguments = processArguments());

// "-demoScreen" name: the next argument, unchecked; "session" when absent or last.
QString screen(const QStringList& arguments = processArguments());

// Why the launch cannot go on with its "-demoScreen": "unknown -demoScreen value: <name>
// (main or session)"; none for "main", "session", or the flag absent or last.
std::optional<QString> screenRefusal(const QStringList& arguments = processArguments());

// "-demoTab" number: the next argument as a decimal integer with an optional sign and no
// blanks; 0 when absent or last, or when the value is empty, not a number or out of range.
int tab(const QStringList& arguments = processArguments());

// "-demoRender" value: the next argument, whatever it is; none when absent or last.
std::optional<QString> renderArgument(const QStringList& arguments = processArguments());

// Whether `flag` appears anywhere ("-demoStore", "-allowPreciseOnSlowDevice").
bool hasFlag(const QString& flag, const QStringList& arguments = processArguments());

} // namespace corvela::Demo
