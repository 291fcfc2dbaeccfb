// A program linked as the application is: FFmpeg's C functions are stand-ins that open the
// library on their first call.
#include "runtime/EngineLibrary.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
#include <libavutil/rational.h>
}

#include <dlfcn.h>

#include <memory>
#include <string>
#include <string_view>

namespace pelnor {
namespace {

// The soname of FFmpeg's utility library, among the engine's.
std::string utilitySoname() {
    const std::string_view all = PELNOR_FFMPEG_LIBRARY;
    const auto start = all.find("libavutil");
    return std::string(all.substr(start, all.find(':', start) - start));
}

bool loaded(const std::string& soname) {
    void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}

// One case, in order: nothing of FFmpeg is mapped until a function of it is called, and each
// function's first call passes its arguments through whole (floating-point ones too, and a
// variadic call's).
TEST(EngineLibraryTest, OpensTheLibraryOnTheFirstCallAndPassesTheArgumentsThrough) {
    const std::string soname = utilitySoname();
    ASSERT_FALSE(loaded(soname)) << soname << " was mapped at start";

    const AVRational half = av_d2q(0.5, 100);
    EXPECT_TRUE(loaded(soname));
    EXPECT_EQ(half.num, 1);
    EXPECT_EQ(half.den, 2);

    const std::unique_ptr<char, decltype(&av_free)> text(av_asprintf("%d %.2f %s", 7, 2.25, "x"),
                                                         &av_free);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "7 2.25 x");
    EXPECT_EQ(av_cmp_q(half, AVRational{2, 4}), 0);
}

TEST(EngineLibraryTest, NamesTheLibraryThatCannotBeLoaded) {
    EXPECT_EQ(EngineLibrary::open("libc.so.6"), std::nullopt);
    for (const char* sonames : {"libpelnor-missing.so.0", "libc.so.6:libpelnor-missing.so.0"}) {
        const auto error = EngineLibrary::open(sonames);
        ASSERT_TRUE(error.has_value()) << sonames;
        EXPECT_NE(error->find("libpelnor-missing.so.0"), std::string::npos) << *error;
        // Asked again, it answers the same without another try.
        EXPECT_EQ(EngineLibrary::open(sonames), error);
    }
}

} // namespace
} // namespace pelnor
