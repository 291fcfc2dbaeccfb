#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// The run modes that the launch arguments and the environment make (see Demo.h for the
// readers):
//   - demo mode: Demo::language has a value;
//   - render run: Demo::renderArgument has a value;
//   - unattended run: the process runs under the test programs, or it is a render run; the
//     single-instance hand-over at launch is skipped;
//   - side run: under the test programs, or "-demoRender" appears anywhere, with or without a
//     value; the session files take the ending "-side" and no interrupted session is
//     restored.
//   - run kept apart: demo mode or a render run; it keeps settings, secrets and data of its
//     own, so that nothing of the sample reaches the user's (Services::standard).
// A render run is always unattended and a side run; "-demoRender" as the last argument makes
// a side run that is neither.
//
// Nothing is cached. Any thread.
namespace corvela::RunModes {

// Set in the environment of every test program (any value): the test runner's mark.
inline constexpr char kTestRunVariable[] = "PELNOR_TEST_RUN";

// Whether this process runs under the test programs.
bool underTestRunner(const QProcessEnvironment& environment);
bool underTestRunner();

bool isUnattendedRun(const QStringList& arguments, const QProcessEnvironment& environment);
bool isUnattendedRun();

bool isSideRun(const QStringList& arguments, const QProcessEnvironment& environment);
bool isSideRun();

bool isKeptApart(const QStringList& arguments);
bool isKeptApart();

} // namespace corvela::RunModes
