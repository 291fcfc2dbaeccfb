/*
 * Decodes a file block by block, averages its channels and resamples when its rate is not 16 kHz.
 * open() must succeed before readChunk() gives audio; without a reader, also after
 * cancelReading(), readChunk() reports the end. The position counts samples handed out, not
 * samples decoded.
 */
#include "speakers/relabel/FileRecordingReader.h"

#include "hub/audio/AudioFileReader.h"
#include "hub/audio/MonoResampler.h"

#include <exception>

namespace corvela {

namespace {

constexpr double targetRate = 16000;

} // namespace

FileRecordingReader::FileRecordingReader(std::filesystem::path file) : file_(std::move(file)) {}

// Defined here, where the reader and resampler types are complete, because the header only
// declares them and unique_ptr needs the full type to delete.
FileRecordingReader::~FileRecordingReader() = default;

std::optional<double> FileRecordingReader::probeDuration() {
    try {
        // A reader of its own, so probing leaves the one that open() creates untouched.
        const pelnor::speech::AudioFileReader probe(file_);
        const double rate = probe.processingFormat().sampleRate;
        if (probe.length() < 0 || !(rate > 0)) {
            return std::nullopt;
        }
        return static_cast<double>(probe.length()) / rate;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::expected<void, QString> FileRecordingReader::open() {
    try {
        reader_ = std::make_unique<pelnor::speech::AudioFileReader>(file_);
        const double rate = reader_->processingFormat().sampleRate;
        if (rate != targetRate) {
            resampler_ = std::make_unique<pelnor::speech::MonoResampler>(
                rate, targetRate, pelnor::speech::ResamplerQuality::balanced);
        }
        return {};
    } catch (const std::exception& error) {
        // Creating the resampler can throw after the reader exists; dropping the reader keeps a
        // failed open() from being read.
        reader_.reset();
        return std::unexpected(QString::fromUtf8(error.what()));
    }
}

std::expected<std::optional<std::vector<float>>, QString> FileRecordingReader::readChunk() {
    if (!reader_) {
        return std::optional<std::vector<float>>();
    }
    try {
        std::vector<float> out;
        // An empty chunk would look like the end to the caller, so reading goes on until the
        // resampler gives samples or the file ends.
        while (out.empty() && !flushed_) {
            const auto& format = reader_->processingFormat();
            // Asks for one second at the file's own rate, such as 48,000 frames at 48 kHz.
            const auto block = reader_->read(static_cast<std::int64_t>(format.sampleRate));
            if (block.frameLength == 0) {
                if (resampler_) {
                    // Fetches what the resampler still holds. The flag then makes later calls
                    // report the end without flushing again.
                    resampler_->flush(out);
                }
                flushed_ = true;
                break;
            }
            std::vector<float> mono = block.channelAsFloat(0);
            for (int channel = 1; channel < format.channels; ++channel) {
                const auto other = block.channelAsFloat(channel);
                for (std::size_t i = 0; i < mono.size() && i < other.size(); ++i) {
                    mono[i] += other[i];
                }
            }
            if (format.channels > 1) {
                for (float& sample : mono) {
                    sample /= static_cast<float>(format.channels);
                }
            }
            if (resampler_) {
                resampler_->push(mono.data(), mono.size(), out);
            } else {
                out = std::move(mono);
            }
        }
        if (out.empty()) {
            return std::optional<std::vector<float>>();
        }
        delivered_ += static_cast<std::int64_t>(out.size());
        return std::optional<std::vector<float>>(std::move(out));
    } catch (const std::exception& error) {
        return std::unexpected(QString::fromUtf8(error.what()));
    }
}

double FileRecordingReader::position() const {
    // Delivered samples are already at 16 kHz, so 8,000 of them make 0.5 s whatever the file's
    // rate.
    return static_cast<double>(delivered_) / targetRate;
}

void FileRecordingReader::cancelReading() {
    reader_.reset();
    resampler_.reset();
}

} // namespace corvela
