#pragma once

#include "speakers/relabel/RecordingReader.h"

#include <filesystem>
#include <memory>

namespace pelnor::speech {
class AudioFileReader;
class MonoResampler;
} // namespace pelnor::speech

namespace corvela {

// A recording file (any audio or video file FFmpeg reads) read as 16 kHz mono chunks of
// about one second: the channels averaged, then resampled. One labelling run, one thread.
class FileRecordingReader : public RecordingReader {
public:
    explicit FileRecordingReader(std::filesystem::path file);
    ~FileRecordingReader() override;

    std::optional<double> probeDuration() override;
    std::expected<void, QString> open() override;
    std::expected<std::optional<std::vector<float>>, QString> readChunk() override;
    double position() const override;
    void cancelReading() override;

private:
    std::filesystem::path file_;
    std::unique_ptr<pelnor::speech::AudioFileReader> reader_;
    std::unique_ptr<pelnor::speech::MonoResampler> resampler_;
    std::int64_t delivered_ = 0;
    bool flushed_ = false;
};

} // namespace corvela
