#include "runtime/EngineLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace pelnor {

namespace {

struct Opened {
    void* handle = nullptr;
    std::string error;
};

std::mutex openedMutex;

// Every library asked for, by soname, with its handle or why it could not be loaded: a
// library that failed once is not tried again.
std::map<std::string, Opened, std::less<>>& opened() {
    static auto* const libraries = new std::map<std::string, Opened, std::less<>>();
    return *libraries;
}

const Opened& openOnce(std::string_view soname) {
    std::lock_guard lock(openedMutex);
    auto& libraries = opened();
    if (auto found = libraries.find(soname); found != libraries.end()) {
        return found->second;
    }
    const std::string name(soname);
    Opened entry;
    // Global, as a library linked at start would be: the engines' own plugins bind to it.
    entry.handle = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!entry.handle) {
        const char* message = dlerror();
        entry.error = message ? message : name;
    }
    return libraries.emplace(name, std::move(entry)).first->second;
}

[[noreturn]] void unbound(const char* soname, const std::string& why) {
    std::fprintf(stderr, "pelnor: the engine library %s cannot be used: %s\n", soname, why.c_str());
    std::abort();
}

} // namespace

std::optional<std::string> EngineLibrary::open(std::string_view sonames) {
    while (!sonames.empty()) {
        const auto end = std::min(sonames.find(':'), sonames.size());
        if (const Opened& library = openOnce(sonames.substr(0, end)); !library.handle) {
            return library.error;
        }
        sonames.remove_prefix(std::min(end + 1, sonames.size()));
    }
    return std::nullopt;
}

} // namespace pelnor

extern "C" void pelnor_lazy_resolve(void** slot) {
    // After the slot: a 32-bit offset from itself to the soname, then the function's name.
    const auto* after = reinterpret_cast<const char*>(slot + 1);
    std::int32_t offset = 0;
    std::memcpy(&offset, after, sizeof offset);
    const char* soname = after + offset;
    const char* name = after + sizeof offset;
    const auto& library = pelnor::openOnce(soname);
    if (!library.handle) {
        pelnor::unbound(soname, library.error);
    }
    void* function = dlsym(library.handle, name);
    if (!function) {
        pelnor::unbound(soname, std::string(name) + " is missing");
    }
    __atomic_store_n(slot, function, __ATOMIC_RELEASE);
}
