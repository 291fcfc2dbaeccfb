#pragma once

#include "hub/download/StreamDigest.h"
#include "hub/http/HubResponse.h"
#include "hub/http/HubSession.h"
#include "runtime/Clock.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pelnor::speech {

// Receives one streamed transfer into a partial file: applies the response rule to the head,
// gathers the body into writes of 1 MiB (the transport hands over pieces of a few KiB, and a
// write each would cost a third of the speed), reports byte progress, and cancels the transfer
// when it stalls (less than minStallBytes received in a stall window on the hub's clock), and
// keeps the file's digest when asked to. What
// was received is in the file once the transfer completes, however it ends, so that the next
// attempt resumes after it. All state sits behind one lock, held only to update fields and
// write; never while calling out. The transfer's thread calls the receive and complete members;
// cancel() and the stall timer may come from any thread.
class StreamingDownloadDelegate : public std::enable_shared_from_this<StreamingDownloadDelegate> {
public:
    struct Settings {
        std::filesystem::path destination; // the partial file
        std::int64_t resumeOffset = 0;     // where a 206 answer continues the file
        std::string path;                  // the file's path in its repository, for messages
        std::int64_t minStallBytes = 0;
        double stallWindow = 0; // seconds
        std::function<void(std::int64_t bytesWritten, std::int64_t expectedTotal)> onProgress;
        std::function<void(const HubResponse&)> onResponse;
        std::shared_ptr<Clock> clock;
        // When given, a digest of the whole file is kept as the bytes arrive: a fresh one
        // from this at a 2xx head, fed first with the part already on disk when the answer
        // continues it.
        std::function<StreamDigest()> startDigest;
    };

    explicit StreamingDownloadDelegate(Settings settings);
    ~StreamingDownloadDelegate();

    // Takes the transfer and starts the stall timer; false (and nothing started) when the
    // caller cancelled before.
    bool attach(std::shared_ptr<HubTransfer> transfer);
    // The response rule; false cancels the transfer.
    bool didReceiveResponse(const HubResponse& response);
    // Takes one chunk; false cancels the transfer.
    bool didReceiveData(std::string_view chunk);
    // The transfer ended: the response, or the error that ended the attempt — a stall first,
    // then a write failure, a resume at the wrong byte, then the transfer's own error.
    HubResponse didComplete(const HubTransfer::Outcome& outcome);

    // The digest of the whole file once the transfer completed; none without startDigest or
    // before a 2xx head came.
    [[nodiscard]] std::optional<std::string> digestHex();

    void cancel();
    // One tick of the stall timer.
    void checkForStall();

private:
    static constexpr std::size_t kWriteBytes = 1 << 20;

    void armWatchdog();
    // Writes what the buffer holds; false (and writeError_ set) when the file refuses it.
    bool writeBuffer();
    void closeFile();

    const Settings settings_;
    std::mutex mutex_;
    std::shared_ptr<HubTransfer> transfer_;
    int file_ = -1;
    std::string buffer_;
    std::optional<StreamDigest> digest_;
    std::int64_t bytesWritten_ = 0;
    std::int64_t expectedTotal_ = -1;
    std::exception_ptr writeError_;
    bool finished_ = false;
    std::int64_t bytesAtWindowStart_ = 0;
    bool stalled_ = false;
    bool cancelled_ = false;
    bool wrongResume_ = false;
    std::int64_t wrongResumeStart_ = -1;
};

} // namespace pelnor::speech
