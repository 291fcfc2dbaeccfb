#pragma once

#include "asr/TranscribeReply.h"

#include <string>
#include <variant>
#include <vector>

namespace pelnor {

// A message from the recognizer object to its worker, handled in the order sent.
struct AsrCommand {
    // Audio to analyse, 16 kHz mono.
    struct Samples {
        std::vector<float> samples;
    };
    // End the utterance in progress.
    struct Flush {};
    // Decode what is left and end.
    struct Stop {};
    // Recognize these samples at once and answer through the reply.
    struct TranscribeNow {
        std::vector<float> samples;
        TranscribeReply reply;
    };
    // Use this context text for every later decode.
    struct SetContext {
        std::string context;
    };

    std::variant<Samples, Flush, Stop, TranscribeNow, SetContext> value;
};

} // namespace pelnor
