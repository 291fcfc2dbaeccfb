#pragma once

#include <QString>

#include <cstddef>

namespace corvela::test {

// A real file system of `bytes` (a tmpfs) mounted over the folder `at`, which a test fills
// up and frees again. Mounting needs root in a mount namespace of its own, as the build root
// gives every command; mounted() is false where that is refused, and the test then skips.
// The folder's earlier contents are hidden while it is mounted.
class SmallDisk {
public:
    SmallDisk(QString at, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    [[nodiscard]] bool mounted() const { return mounted_; }
    // Why it is not mounted.
    [[nodiscard]] const QString& error() const { return error_; }
    // Takes every free byte with a file of its own; the bytes taken.
    std::size_t fill();
    // Gives back `bytes` of them, so that a small file still fits where a large one does not.
    void leave(std::size_t bytes);
    // Gives them back.
    void free();
    // Mounts it again read-only, as a disk that refuses every change; false when refused.
    bool makeReadOnly();

private:
    QString at_;
    bool mounted_ = false;
    QString error_;
};

} // namespace corvela::test
