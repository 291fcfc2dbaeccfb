#pragma once

#include <QString>

namespace corvela::test {

// Makes the one application object of the test program: a QGuiApplication on the offscreen
// platform, which the PDF export needs for its fonts. Every test program here runs in the
// fixed zone "CST-8" (UTC+8, no daylight saving), set before main, so local times are known.
void ensureApp();

} // namespace corvela::test
