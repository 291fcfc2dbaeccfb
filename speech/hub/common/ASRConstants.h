/*
 * Holds the shared numbers and token texts, several of which depend on one another. They are
 * separate literals, so changing one means changing those derived from it by hand.
 */
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelnor::speech {

// Constants of the speech package's recognizers.
namespace ASRConstants {

inline constexpr int sampleRate = 16000;
inline constexpr double maxDurationSeconds = 15.0;
// 15 s × 16000 samples per second = 240000.
inline constexpr int maxModelSamples = 240000;
inline constexpr double minimumAudioDurationSeconds = 0.3;
// 160 samples at 16000 per second are 10 ms.
inline constexpr int melHopSize = 160;
inline constexpr int encoderSubsampling = 8;
inline constexpr int encoderHiddenSize = 1024;
inline constexpr int decoderHiddenSize = 640;
// The hop size times the subsampling: 160 × 8 = 1280.
inline constexpr int samplesPerEncoderFrame = 1280;
// 1280 ÷ 16000 = 0.08 s, so it changes with the sample rate as well.
inline constexpr double secondsPerEncoderFrame = 0.08;
inline constexpr double highWERThreshold = 0.15;
// One character but several bytes in UTF-8, so strip it by size(), not by one.
inline constexpr std::string_view sentencePieceWordBoundary = "\u2581";
inline constexpr std::string_view sentencePieceUnknownToken = "<unk>";
inline constexpr int standardOverlapFrames = 25;
inline constexpr int duplicateFrameTolerance = 25;
inline constexpr float minConfidence = 0.1f;
inline constexpr float maxConfidence = 1.0f;
// A fixed list of ids, independent of any vocabulary; punctuationTokenIds works them out from a
// given one.
const std::vector<int>& punctuationTokens();
const std::set<std::string>& sentenceFinalPunctuation();

// ⌈samples ÷ 1280⌉.
int calculateEncoderFrames(int samples);
// The rate × 0.3, truncated.
int minimumRequiredSamples(int forSampleRate);
// The ids whose text, after one leading "▁" or space, ends a sentence.
std::vector<int> punctuationTokenIds(const std::map<int, std::string>& vocabulary);

} // namespace ASRConstants

} // namespace pelnor::speech
