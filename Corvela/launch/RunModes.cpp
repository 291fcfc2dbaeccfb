/*
 * Decides the run modes from the launch arguments, read through Demo's readers, and from the
 * environment. The overloads without parameters fetch the live values of this process on each call
 * and hand them to the overloads that decide from their parameters alone.
 */
#include "launch/RunModes.h"

#include "launch/Demo.h"

namespace corvela::RunModes {
bool underTestRunner(const QProcessEnvironment& environment) {
    // Only presence counts: a variable set to "0" or to nothing still marks a test run.
    return environment.contains(QString::fromLatin1(kTestRunVariable));
}

bool underTestRunner() {
    return underTestRunner(QProcessEnvironment::systemEnvironment());
}

bool isUnattendedRun(const QStringList& arguments, const QProcessEnvironment& environment) {
    return underTestRunner(environment) || Demo::renderArgument(arguments).has_value();
}

bool isUnattendedRun() {
    return isUnattendedRun(Demo::processArguments(), QProcessEnvironment::systemEnvironment());
}

bool isSideRun(const QStringList& arguments, const QProcessEnvironment& environment) {
    return underTestRunner(environment) || Demo::hasFlag(QStringLiteral("-demoRender"), arguments);
}

bool isSideRun() {
    return isSideRun(Demo::processArguments(), QProcessEnvironment::systemEnvironment());
}

bool isKeptApart(const QStringList& arguments) {
    return Demo::language(arguments).has_value() || Demo::renderArgument(arguments).has_value();
}

bool isKeptApart() {
    return isKeptApart(Demo::processArguments());
}

} // namespace corvela::RunModes
