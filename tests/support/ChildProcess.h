#pragma once

#include <functional>

namespace pelnor::test {

// Runs `body` in a forked child and returns its exit code, or 128 + the signal number when
// it was killed (an abort inside a library is 134). For code that may abort the process,
// such as a library loading a broken model file.
int run_in_child(const std::function<int()>& body);

} // namespace pelnor::test
