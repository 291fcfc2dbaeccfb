/*
 * Builds the converter's errors, one factory for each kind, pairing the kind with its message. The
 * copy failure also carries a status code.
 */
#include "hub/audio/AudioConverterError.h"

#include "hub/common/SpeechError.h"

namespace pelnor::speech {

AudioConverterError AudioConverterError::conversionFailed(std::exception_ptr underlying) {
    return {Kind::conversionFailed,
            "Audio conversion failed: " +
                (underlying ? localizedDescription(underlying) : std::string("Unknown error"))};
}

AudioConverterError AudioConverterError::sampleBufferCopyFailed(int status) {
    AudioConverterError e(
        Kind::sampleBufferCopyFailed,
        "Failed to copy samples from the sample buffer (status: " + std::to_string(status) + ")");
    // Set after construction because the constructor takes no status; a status of -1 appears both
    // here and in the message.
    e.status_ = status;
    return e;
}

AudioConverterError AudioConverterError::failedToCreateConverter() {
    return {Kind::failedToCreateConverter, "Failed to create audio converter"};
}

AudioConverterError AudioConverterError::failedToCreateBuffer() {
    return {Kind::failedToCreateBuffer, "Failed to create conversion buffer"};
}

AudioConverterError AudioConverterError::sampleBufferFormatMissing() {
    return {Kind::sampleBufferFormatMissing,
            "Sample buffer is missing a valid audio format description."};
}

AudioConverterError AudioConverterError::failedToCreateSourceFormat() {
    return {Kind::failedToCreateSourceFormat,
            "Failed to create a source audio format description for the sample buffer."};
}

} // namespace pelnor::speech
