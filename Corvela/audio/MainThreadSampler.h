#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvela {

// Samples where one thread is: a real-time signal makes that thread, inside the signal
// handler, unwind its own stack with glibc's backtrace() into a preallocated buffer (nothing
// in the handler allocates, locks or logs); the sampling thread waits for it and gets the
// interrupted instruction and the return addresses above it, innermost first. The unwinder
// reads the unwind tables, so code built without frame pointers is followed too. Linux has
// no call to suspend a thread and read its registers from outside, so the thread takes its
// own sample.
//
// Made on the thread to sample, which it records; one per process.
// sample() may be called from any other thread, one call at a time; it gives an empty
// sample when the thread does not answer the signal within 0.1 s.
class MainThreadSampler {
public:
    static constexpr std::size_t kMaxFrames = 40;

    MainThreadSampler();
    ~MainThreadSampler();
    MainThreadSampler(const MainThreadSampler&) = delete;
    MainThreadSampler& operator=(const MainThreadSampler&) = delete;

    [[nodiscard]] std::vector<std::uintptr_t> sample();

    // "libfoo.so+0x1a2b symbol" per frame (the symbol's first 80 characters, when known), or
    // "0x7f…" when no image is found, joined with " < ".
    [[nodiscard]] static std::string describe(const std::vector<std::uintptr_t>& frames);

private:
    pid_t process_;
    pid_t thread_;
};

} // namespace corvela
