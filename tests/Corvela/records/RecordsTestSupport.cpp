/*
 * Fixes the time zone during static initialisation and creates the application object on first
 * request.
 */
#include "RecordsTestSupport.h"

#include <QGuiApplication>

#include <cstdlib>
#include <ctime>

namespace corvela::test {

namespace {

[[maybe_unused]] const bool zoneSet = [] {
    setenv("TZ", "CST-8", 1);
    tzset();
    return true;
}();

} // namespace

void ensureApp() {
    // Static, because QGuiApplication keeps referring to argc and argv after its constructor
    // returns.
    static int argc = 1;
    static char name[] = "test_records";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QGuiApplication(argc, argv);
    }
}

} // namespace corvela::test
