/*
 * Supplies the punctuation tables and the small calculations that go with the constants. The
 * tables are function-local statics, built once on first call, so the returned references stay
 * valid while the program runs normally.
 */
#include "hub/common/ASRConstants.h"

namespace pelnor::speech::ASRConstants {

const std::vector<int>& punctuationTokens() {
    static const std::vector<int> tokens{7883, 7956, 8020};
    return tokens;
}

const std::set<std::string>& sentenceFinalPunctuation() {
    static const std::set<std::string> marks{".", "?", "!", "。", "？", "！"};
    return marks;
}

int calculateEncoderFrames(int samples) {
    // Adding 1279 before the division rounds up: 1280 samples give 1 frame, 1281 give 2 and 0
    // gives 0.
    return (samples + samplesPerEncoderFrame - 1) / samplesPerEncoderFrame;
}

int minimumRequiredSamples(int forSampleRate) {
    // At 16000 this is 4800; at 11025 the product 3307.5 becomes 3307.
    return static_cast<int>(forSampleRate * minimumAudioDurationSeconds);
}

std::vector<int> punctuationTokenIds(const std::map<int, std::string>& vocabulary) {
    std::vector<int> ids;
    for (const auto& [id, text] : vocabulary) {
        std::string_view token = text;
        // At most one prefix is removed, and the rest must equal a mark exactly, so "..." does not
        // match. The ids come out ascending, in map order.
        if (token.starts_with(sentencePieceWordBoundary)) {
            token.remove_prefix(sentencePieceWordBoundary.size());
        } else if (token.starts_with(" ")) {
            token.remove_prefix(1);
        }
        if (sentenceFinalPunctuation().contains(std::string(token))) {
            ids.push_back(id);
        }
    }
    return ids;
}

} // namespace pelnor::speech::ASRConstants
