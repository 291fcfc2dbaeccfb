#pragma once

namespace pelnor::test {

// Starts a private X server (Xvfb) for the whole test program and points Qt at it (DISPLAY,
// QT_QPA_PLATFORM=xcb); the server ends when the program does. Call it before the
// application object is made, from a namespace-scope initializer, so that every window goes
// to it. False when no server could be started.
bool startPrivateXServer();

} // namespace pelnor::test
