// Fuzz target of the app's checks of what a language model wrote: the first byte picks a
// target language, the rest is split at its first NUL into a recognized caption (or a
// translation's source) and the model's answer. The caption fix merges them, the output
// checks judge them as a correction and as a translation, and the running title is taken
// from the answer; whatever they hold, the results keep what the checks promise.
#include "languages/ModelOutputChecks.h"
#include "recognition/CaptionFix.h"
#include "records/RecordTitle.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace corvela;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "model output checks fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const std::array<QString, 8> targets = {"en", "zh-Hans", "zh-Hant", "ja",
                                                   "ko", "fr",      "ar",      ""};
    const QString& target = targets[data[0] % targets.size()];
    const QByteArray input(reinterpret_cast<const char*>(data) + 1,
                           static_cast<qsizetype>(size - 1));
    const qsizetype split = input.indexOf('\0');
    const QString recognized = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString answer = QString::fromUtf8(split < 0 ? QByteArray() : input.mid(split + 1));

    const QString merged = CaptionFix::merge(recognized, answer);
    if (recognized.isEmpty() || answer.isEmpty()) {
        check(merged == recognized, "a fix against an empty side changed the caption");
    }
    for (const auto& token : CaptionFix::tokenize(answer)) {
        check(!token.text.isEmpty(), "an empty token");
    }

    if (ModelOutputChecks::isPlausibleCaptionFix(recognized, answer)) {
        check(!answer.trimmed().isEmpty() && answer.trimmed() != recognized.trimmed(),
              "an empty or unchanged correction taken");
    }
    check(!ModelOutputChecks::isPlausibleCaptionFix(recognized, recognized),
          "the caption itself taken as its correction");
    const QStringList a = ModelOutputChecks::comparisonTokens(recognized);
    const QStringList b = ModelOutputChecks::comparisonTokens(answer);
    check(ModelOutputChecks::commonTokenCount(a, b) <= std::min(a.size(), b.size()),
          "more tokens in common than either has");
    if (ModelOutputChecks::isUsableTranslation(answer, recognized, target)) {
        check(!answer.trimmed().isEmpty(), "an empty translation taken");
    }

    if (const auto title = RecordTitle::cleanTitle(answer)) {
        check(!title->isEmpty() && !title->contains(u'\n'), "a title that is empty or not a line");
    }
    return 0;
}
