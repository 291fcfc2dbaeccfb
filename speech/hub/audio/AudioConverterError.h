/*
 * An exception that carries a kind to branch on and a text to show. Its constructor is private, so
 * code outside gets one from the static factories, which keep kind and message matched.
 */
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace pelnor::speech {

// A failure of AudioConverter; what() is its description.
class AudioConverterError : public std::runtime_error {
public:
    enum class Kind {
        conversionFailed,
        sampleBufferCopyFailed,
        failedToCreateConverter,
        failedToCreateBuffer,
        sampleBufferFormatMissing,
        failedToCreateSourceFormat
    };

    // "Audio conversion failed: " and the error's description, or "Unknown error".
    static AudioConverterError conversionFailed(std::exception_ptr underlying = nullptr);
    static AudioConverterError sampleBufferCopyFailed(int status);
    static AudioConverterError failedToCreateConverter();
    static AudioConverterError failedToCreateBuffer();
    static AudioConverterError sampleBufferFormatMissing();
    static AudioConverterError failedToCreateSourceFormat();

    Kind kind() const { return kind_; }
    // Meaningful for sampleBufferCopyFailed; the other factories leave it at 0.
    int status() const { return status_; }

private:
    // Not explicit, which lets the factories return a braced kind and message.
    AudioConverterError(Kind kind, std::string description)
        : std::runtime_error(std::move(description)), kind_(kind) {}

    Kind kind_;
    int status_ = 0;
};

} // namespace pelnor::speech
