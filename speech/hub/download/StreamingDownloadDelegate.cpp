/*
 * Turns the callbacks of one transfer into a partial file on disk. attach() stores the transfer
 * and may start the stall timer, didReceiveResponse() opens and positions the file,
 * didReceiveData() hashes, buffers and writes the body, and didComplete() flushes and closes.
 * Stalls, file failures and a wrong resume are recorded in flags along the way and surface as
 * exceptions in didComplete(), which picks one of them.
 */
#include "hub/download/StreamingDownloadDelegate.h"

#include "hub/download/DownloadError.h"
#include "hub/download/DownloadLogger.h"
#include "hub/http/HubHttp.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <system_error>

namespace pelnor::speech {

namespace fs = std::filesystem;

namespace {

// Reads errno when called, so it has to follow the failed system call directly, before a close()
// can change the value.
std::exception_ptr fileError(const char* what, const fs::path& path) {
    return std::make_exception_ptr(
        fs::filesystem_error(what, path, std::error_code(errno, std::generic_category())));
}

} // namespace

StreamingDownloadDelegate::StreamingDownloadDelegate(Settings settings)
    : settings_(std::move(settings)) {}

StreamingDownloadDelegate::~StreamingDownloadDelegate() {
    closeFile();
}

bool StreamingDownloadDelegate::writeBuffer() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::write(file_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // The buffer stays uncleared here; writeError_ keeps closeFile() from writing it
            // again, which would repeat bytes that already reached the file.
            writeError_ = fileError("cannot write the partial file", settings_.destination);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
}

void StreamingDownloadDelegate::closeFile() {
    if (file_ >= 0) {
        if (!writeError_) {
            writeBuffer();
        }
        ::close(file_);
        file_ = -1;
    }
}

bool StreamingDownloadDelegate::attach(std::shared_ptr<HubTransfer> transfer) {
    {
        std::lock_guard lock(mutex_);
        // A cancel() that came before the transfer was stored had nothing to stop, so it takes
        // effect here.
        if (cancelled_) {
            finished_ = true;
            return false;
        }
        transfer_ = std::move(transfer);
    }
    if (settings_.minStallBytes >= 1 && settings_.stallWindow > 0 && settings_.clock) {
        armWatchdog();
    }
    return true;
}

void StreamingDownloadDelegate::armWatchdog() {
    // The timer holds a weak reference, so a pending sleep does not keep a dropped delegate alive.
    // This needs the delegate to be owned by a shared_ptr; otherwise the first tick finds nothing
    // and the timer ends.
    std::weak_ptr<StreamingDownloadDelegate> weak = weak_from_this();
    auto window = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(settings_.stallWindow));
    settings_.clock->sleep(window).then([weak](const auto&) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        self->checkForStall();
        bool again;
        {
            std::lock_guard lock(self->mutex_);
            again = !self->finished_ && !self->stalled_;
        }
        if (again) {
            self->armWatchdog();
        }
    });
}

void StreamingDownloadDelegate::checkForStall() {
    std::shared_ptr<HubTransfer> transfer;
    {
        std::lock_guard lock(mutex_);
        if (finished_ || stalled_ || !transfer_) {
            return;
        }
        // With minStallBytes 1000 and a window that began at 5000, 5600 bytes now is a progress of
        // 600 and a stall; 6200 passes, and the next window counts from 6200.
        std::int64_t progress = bytesWritten_ - bytesAtWindowStart_;
        bytesAtWindowStart_ = bytesWritten_;
        if (progress >= settings_.minStallBytes) {
            return;
        }
        stalled_ = true;
        transfer = transfer_;
    }
    DownloadUtils::logger().warning("Download of " + settings_.path + " stalled (<" +
                                    std::to_string(settings_.minStallBytes) + " bytes in " +
                                    std::to_string(static_cast<long long>(settings_.stallWindow)) +
                                    "s); cancelling for retry.");
    // Called on a copy of the pointer after the lock is released, since the transfer's callbacks
    // take the same mutex.
    transfer->cancel();
}

bool StreamingDownloadDelegate::didReceiveResponse(const HubResponse& response) {
    if (settings_.onResponse) {
        settings_.onResponse(response);
    }
    // file_ stays -1 for such an answer, so the partial file is left untouched while the body is
    // received and dropped.
    if (response.statusCode < 200 || response.statusCode > 299) {
        return true;
    }
    auto start = DownloadUtils::responseStart(response, settings_.resumeOffset);
    std::lock_guard lock(mutex_);
    if (response.statusCode == 206) {
        // Appending a range that starts anywhere but at our offset would corrupt the file.
        auto first = DownloadUtils::contentRangeStart(response);
        // A missing or unreadable Content-Range counts as a wrong start too; it is kept as -1 and
        // shown as "?" in the error.
        if (!first || *first != settings_.resumeOffset) {
            wrongResume_ = true;
            wrongResumeStart_ = first.value_or(-1);
            cancelled_ = true;
            return false;
        }
    }
    int fd =
        ::open(settings_.destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        writeError_ = fileError("cannot open the partial file", settings_.destination);
        cancelled_ = true;
        return false;
    }
    // A 206 continues exactly at the resume offset; anything else starts the file again.
    if (::ftruncate(fd, start.offset) != 0 || ::lseek(fd, start.offset, SEEK_SET) < 0) {
        writeError_ = fileError("cannot prepare the partial file", settings_.destination);
        ::close(fd);
        cancelled_ = true;
        return false;
    }
    // Comes after the truncation, so the file holds just the bytes that are kept. A restart has
    // offset 0 and feeds nothing; a resume at 500 hashes those 500 bytes before the first chunk.
    if (settings_.startDigest) {
        digest_ = settings_.startDigest();
        if (start.offset > 0) {
            try {
                digest_->updateFromFile(settings_.destination, start.offset);
            } catch (const fs::filesystem_error&) {
                writeError_ = std::current_exception();
                ::close(fd);
                cancelled_ = true;
                return false;
            }
        }
    }
    // Set last: the failure paths above close fd themselves, and file_ at -1 keeps closeFile()
    // from closing it a second time.
    file_ = fd;
    bytesWritten_ = start.offset;
    expectedTotal_ = start.expectedTotal;
    return true;
}

bool StreamingDownloadDelegate::didReceiveData(std::string_view chunk) {
    std::int64_t written, total;
    {
        std::lock_guard lock(mutex_);
        if (file_ < 0 || writeError_) {
            // The body of a non-2xx answer is not kept.
            return !writeError_;
        }
        const auto received = static_cast<std::int64_t>(chunk.size());
        // The digest and the received count take the chunk whole, before the loop below shrinks it
        // to nothing.
        if (digest_) {
            digest_->update(chunk);
        }
        if (buffer_.capacity() < kWriteBytes) {
            buffer_.reserve(kWriteBytes);
        }
        while (!chunk.empty()) {
            // With 1,048,000 bytes buffered, a chunk of 1,000 gives 576 to fill and write the
            // buffer, and the other 424 start the next one.
            const std::size_t take = std::min(kWriteBytes - buffer_.size(), chunk.size());
            buffer_.append(chunk.substr(0, take));
            chunk.remove_prefix(take);
            if (buffer_.size() == kWriteBytes && !writeBuffer()) {
                cancelled_ = true;
                return false;
            }
        }
        // Counts bytes received, including those still in the buffer, so slow filling of the
        // buffer is not taken for a stall.
        bytesWritten_ += received;
        written = bytesWritten_;
        total = expectedTotal_;
    }
    if (settings_.onProgress) {
        settings_.onProgress(written, total);
    }
    return true;
}

HubResponse StreamingDownloadDelegate::didComplete(const HubTransfer::Outcome& outcome) {
    std::exception_ptr writeError;
    bool stalled;
    bool wrongResume;
    std::int64_t wrongStart;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        transfer_.reset();
        // The final flush can itself fail, so writeError_ is copied after it.
        closeFile();
        writeError = writeError_;
        stalled = stalled_;
        wrongResume = wrongResume_;
        wrongStart = wrongResumeStart_;
    }
    // A stall or a refused chunk also cancels the transfer, so the recorded causes are checked
    // before outcome.error, which may tell of no more than the cancellation.
    if (stalled) {
        throw DownloadError::stalled(settings_.path, settings_.stallWindow);
    }
    if (writeError) {
        std::rethrow_exception(writeError);
    }
    if (wrongResume) {
        // The server resumed elsewhere: start the file over on the next attempt.
        DownloadUtils::removePartialFile(settings_.destination);
        throw DownloadError::invalidArtifact(
            settings_.path, "server resumed at byte " +
                                (wrongStart < 0 ? std::string("?") : std::to_string(wrongStart)) +
                                " instead of " + std::to_string(settings_.resumeOffset));
    }
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if (outcome.response) {
        return *outcome.response;
    }
    throw DownloadError::invalidResponse();
}

std::optional<std::string> StreamingDownloadDelegate::digestHex() {
    std::lock_guard lock(mutex_);
    if (!digest_ || !finished_) {
        return std::nullopt;
    }
    // Reading the hex spends the digest, so it is dropped and a second call returns none.
    std::string hex = digest_->hex();
    digest_.reset();
    return hex;
}

void StreamingDownloadDelegate::cancel() {
    std::shared_ptr<HubTransfer> transfer;
    {
        std::lock_guard lock(mutex_);
        // Stays set, so that an attach() that comes later refuses its transfer.
        cancelled_ = true;
        transfer = transfer_;
    }
    if (transfer) {
        transfer->cancel();
    }
}

} // namespace pelnor::speech
