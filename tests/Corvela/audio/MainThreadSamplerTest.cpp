#include "audio/MainThreadSampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace corvela {
namespace {

// This file is built without frame pointers (see CMakeLists.txt): a sampler that walked them
// would not get past spin(), whatever the frame-pointer register happens to hold.
std::atomic<bool> spinning = false;
std::atomic<bool> released = false;
std::uintptr_t intoMiddle = 0;
std::uintptr_t intoOuter = 0;

[[gnu::noinline]] void spin() {
    intoMiddle = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    spinning = true;
    while (!released.load(std::memory_order_relaxed)) {
    }
}

[[gnu::noinline]] void middle() {
    intoOuter = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    spin();
    // Something after the call keeps it a call, not a jump that leaves no frame.
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] void outer() {
    middle();
    asm volatile("" ::: "memory");
}

TEST(MainThreadSampler, FollowsCallersThatKeepNoFramePointers) {
    MainThreadSampler sampler; // samples this thread
    std::vector<std::uintptr_t> frames;
    std::thread sampling([&] {
        while (!spinning) {
            std::this_thread::yield();
        }
        frames = sampler.sample();
        released = true;
    });
    outer();
    sampling.join();

    const std::string described = MainThreadSampler::describe(frames);
    // Innermost first: the instruction in spin(), then where it returns to in middle(), then
    // where middle() returns to in outer().
    const auto inMiddle =
        static_cast<std::size_t>(std::ranges::find(frames, intoMiddle) - frames.begin());
    ASSERT_LT(inMiddle + 1, frames.size()) << described;
    EXPECT_GT(inMiddle, 0u) << described;
    EXPECT_EQ(frames[inMiddle + 1], intoOuter) << described;
    EXPECT_LE(frames.size(), MainThreadSampler::kMaxFrames);
    EXPECT_NE(described.find("test_corvela_audio+0x"), std::string::npos) << described;
}

} // namespace
} // namespace corvela
