/*
 * Names threads through pthread, cutting a name to 15 bytes because the call refuses a longer one.
 */
#include "runtime/ThreadName.h"

#include <pthread.h>

namespace pelnor {

void set_thread_name(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string current_thread_name() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace pelnor
