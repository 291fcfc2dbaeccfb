/*
 * Appends log lines to one file from the thread behind writer_. submit(), flush() and the
 * destructor post jobs there, and the file is opened, written, rotated and closed inside those
 * jobs, so fd_ needs no lock. writeLine() opens the file when fd_ is -1, writes the line and
 * rotates once the file has grown too long.
 */
#include "settings/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <system_error>

namespace corvela {

LogFile::LogFile(std::filesystem::path folder) : folder_(std::move(folder)) {}

LogFile::~LogFile() {
    // The last job; the writer runs it once the lines before it are written.
    writer_.post([this] { close(); });
}

void LogFile::makeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::exists(folder, error)) {
        return;
    }
    std::filesystem::create_directories(folder, error);
    if (!error) {
        // The lines name meetings, places and people: keep them to the user.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
}

void LogFile::submit(std::string line) {
    writer_.post([this, line = std::move(line)] { writeLine(line); });
}

void LogFile::flush() {
    std::promise<void> done;
    auto written = done.get_future();
    // The job refers to done on this stack frame, so flush() must not return before the job has
    // run.
    writer_.post([this, &done] {
        if (fd_ >= 0) {
            ::fsync(fd_);
        }
        done.set_value();
    });
    written.wait();
}

void LogFile::writeLine(const std::string& line) {
    if (fd_ < 0) {
        open();
        if (fd_ < 0) {
            return;
        }
    }
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t wrote = ::write(fd_, data, left);
        if (wrote <= 0) {
            return; // a full disk loses this line, nothing more
        }
        data += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    // With O_APPEND the position after a write is the end of the file, hence its length. Exactly
    // 5,242,880 bytes stays; one byte more rotates.
    const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
    if (offset >= 0 && static_cast<std::uint64_t>(offset) > kRotateBytes) {
        rotate();
    }
}

void LogFile::open() {
    makeFolder(folder_);
    close();
    fd_ = ::open(currentPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void LogFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void LogFile::rotate() {
    close();
    std::error_code error;
    std::filesystem::remove(rotatedPath(), error);
    // If the rename fails, open() goes on appending to the same file and the next line tries to
    // rotate again.
    std::filesystem::rename(currentPath(), rotatedPath(), error);
    open();
}

} // namespace corvela
