#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelnor::speech {

// Every setting of the Nemotron 3 streaming diarizer: the model's fixed dimensions, the chunk
// geometry and cache sizes of one model file (in 80 ms encoder frames), and the constants of
// the speaker-cache compression. A plain value; each preset binds a model file to its sizes.
struct Nemotron3Config {
    int numSpeakers = 8;
    int preEncoderDims = 512;
    int subsamplingFactor = 8; // log-mel frames per encoder frame
    int melFeatures = 128;
    int sampleRate = 16000;
    int upsampleFactor = 8; // 10 ms output frames per encoder frame
    int chunkLen = 9;
    int chunkLeftContext = 0;
    int chunkRightContext = 4;
    int fifoLen = 264;
    int spkcacheLen = 264;
    int spkcacheUpdatePeriod = 222;
    float silenceThreshold = 0.2F;
    float predScoreThreshold = 0.25F;
    float scoresBoostLatest = 0.05F;
    float strongBoostRate = 0.75F;
    float weakBoostRate = 1.5F;
    float minPosScoresRate = 0.5F;
    int spkcacheSilFramesPerSpk = 1;
    int maxIndex = 99999;
    bool debugMode = false;
    std::string modelFileName = "Nemotron3Diarizer_low.onnx";
    bool splitGraph = false;

    // The six sizes, the file and the graph kind; everything else keeps its fixed value.
    static Nemotron3Config make(int chunkLen, int chunkLeftContext, int chunkRightContext,
                                int fifoLen, int spkcacheLen, int spkcacheUpdatePeriod,
                                std::string modelFileName, bool splitGraph);

    int chunkEncFrames() const { return chunkLen + chunkLeftContext + chunkRightContext; }
    int chunkMelFrames() const { return chunkEncFrames() * subsamplingFactor; }
    int packedFrames() const { return fifoLen + spkcacheLen + chunkEncFrames(); }
    // Where the file lives inside the repository folder.
    std::string hubSubdirectory() const { return splitGraph ? "split" : "monolithic/v2"; }
    float outputFrameSeconds() const { return 0.01F; }
    double chunkSeconds() const { return chunkLen * subsamplingFactor * 0.01; }
    double latencySeconds() const {
        return (chunkLen + chunkRightContext) * subsamplingFactor * 0.01;
    }

    static const Nemotron3Config& offline();
    static const Nemotron3Config& low();
    static const Nemotron3Config& veryLow();
    static const Nemotron3Config& ultraLow();
    static const Nemotron3Config& fast();
    static const Nemotron3Config& efficient();
    static const Nemotron3Config& fast24();
    static const Nemotron3Config& fast32();
    static const Nemotron3Config& fast128();

    // A preset or split-graph variant by its exact name ("low", "verylow", "c128-split", …);
    // a name ending in "-int8" gives that variant with its int8 model file.
    static std::optional<Nemotron3Config> preset(std::string_view name);

    bool operator==(const Nemotron3Config&) const = default;
};

} // namespace pelnor::speech
