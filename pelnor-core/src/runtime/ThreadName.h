#pragma once

#include <string>

namespace pelnor {

// Names the calling thread (at most 15 bytes are kept, as the kernel allows).
void set_thread_name(const std::string& name);

// The calling thread's name.
std::string current_thread_name();

} // namespace pelnor
