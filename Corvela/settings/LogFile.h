#pragma once

#include "runtime/JobThread.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvela {

// The plain-text log file "native.log" in one folder, written by a thread of its own
// ("pelnor.log") so that callers never wait for the disk. Lines are written in the order
// they were submitted. After a write leaves the file longer than 5,242,880 bytes it is
// renamed "native.1.log" (replacing the older one) and a new "native.log" is begun, so at
// most two files exist.
//
// The folder is created (mode 0700) and the file opened (mode 0600, appending) by the first
// write; when either fails the line is dropped and the next line tries again. Write and
// rotation failures are absorbed: nothing here throws or ends the process.
//
// submit() and flush() may be called from any thread, at once. The destructor writes what
// was submitted before it and stops the thread.
class LogFile {
public:
    static constexpr std::uint64_t kRotateBytes = 5'242'880;

    explicit LogFile(std::filesystem::path folder);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Queues one line; it must end with its line feed.
    void submit(std::string line);

    // Returns once every line submitted before has been written and synchronised to disk.
    void flush();

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path currentPath() const { return folder_ / "native.log"; }
    std::filesystem::path rotatedPath() const { return folder_ / "native.1.log"; }

    // Creates `folder` with its parents, the last one private to the user; failures ignored.
    static void makeFolder(const std::filesystem::path& folder);

private:
    void writeLine(const std::string& line);
    void open();
    void close();
    void rotate();

    const std::filesystem::path folder_;
    int fd_ = -1; // touched by the writer thread only

    // Last, so that it ends (writing what is queued) before the members above go.
    pelnor::JobThread writer_{"pelnor.log", pelnor::JobThread::OnClose::drain};
};

} // namespace corvela
