#include "settings/LicensesDocument.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// The document the build writes beside the program names the software it links and runs.
TEST(ThirdPartyTest, TheProgramsLicencesNameWhatItLinksAndRuns) {
    const QString text =
        LicensesDocument::licensesText(QFileInfo(QStringLiteral(PELNOR_PROGRAM)).path());
    ASSERT_NE(text, QStringLiteral("THIRD_PARTY.md missing"));
    // llama.cpp, ggml, ONNX Runtime, whisper.cpp, PocketSphinx and its model, Apertium and its
    // pair, FFmpeg, Qt, QCoro, WebRTC audio processing, libsecret, libical, cmark-gfm, libcurl,
    // OpenCC, PulseAudio, ICU and the flag set; Qt Multimedia and Qt Positioning, which its
    // plugins link.
    for (const char* package :
         {"## libllama",         "## libggml",          "## libonnxruntime",
          "## libwhisper",       "## libpocketsphinx",  "## pocketsphinx-en-us",
          "## apertium ",        "## apertium-eng-spa", "## libavcodec",
          "## libavformat",      "## libswresample",    "## libqt6core",
          "## libqt6quick",      "## libqcoro6core",    "## libwebrtc-audio-processing",
          "## libsecret-1",      "## libical",          "## libcmark-gfm",
          "## libcurl",          "## libopencc",        "## libpulse",
          "## libicu",           "## iso-flags-svg",    "## libqt6multimedia",
          "## libqt6positioning"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(package))) << package;
    }
    EXPECT_FALSE(text.contains(QStringLiteral("## libc6 ")));
}

} // namespace
} // namespace corvela
