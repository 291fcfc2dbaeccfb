// A program linked as the application is: FFmpeg's C functions, and those of the echo
// canceller's module library of this tree, are stand-ins that open the library on their first
// call.
#include "runtime/EngineLibrary.h"
#include "echo/apm/pelnor_apm.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
#include <libavutil/rational.h>
}

#include <dlfcn.h>

#include <array>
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

// A library built in this tree is found where the program finds it (not beside this test),
// and its functions bind on their first call too.
TEST(EngineLibraryTest, OpensALibraryOfThisTreeOnItsFirstCall) {
    ASSERT_FALSE(loaded(PELNOR_APM_LIBRARY)) << PELNOR_APM_LIBRARY << " was mapped at start";

    const std::unique_ptr<pelnor_apm, decltype(&pelnor_apm_free)> apm(pelnor_apm_new(),
                                                                      &pelnor_apm_free);
    ASSERT_NE(apm, nullptr);
    EXPECT_TRUE(loaded(PELNOR_APM_LIBRARY));
    std::array<float, PELNOR_APM_FRAME_LEN> frame{};
    frame.fill(0.25f);
    std::array<float, PELNOR_APM_FRAME_LEN> out{};
    out.fill(1.0f);
    EXPECT_EQ(pelnor_apm_process_render(apm.get(), frame.data(), out.data()), 0);
    // The far end's copy is the frame as given: the module does not change it.
    EXPECT_EQ(out, frame);
    EXPECT_EQ(pelnor_apm_process_capture(apm.get(), frame.data(), out.data()), 0);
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
