#include <cstdlib>
#include <ctime>

namespace {

// The records under test were made at UTC+8; every test here reads their clock times in
// that zone, set before main.
[[maybe_unused]] const bool zoneSet = [] {
    setenv("TZ", "CST-8", 1);
    tzset();
    return true;
}();

} // namespace
