/*
 * Serves float samples out of a read-only memory mapping. mapFile makes the mapping and reports
 * its length; the constructor takes it over together with the encoding and sample count that say
 * how to read it. copySamples then decodes straight from the mapped bytes, and it bounds requests
 * by the sample count alone, so that count must fit the mapping.
 */
#include "hub/audio/DiskBackedAudioSampleSource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace pelnor::speech {

namespace fs = std::filesystem;

std::shared_ptr<const void> DiskBackedAudioSampleSource::mapFile(const fs::path& file,
                                                                 std::size_t& length) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw fs::filesystem_error("cannot open", file,
                                   std::error_code(errno, std::generic_category()));
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        // close may overwrite errno, so the cause is kept first.
        int saved = errno;
        ::close(fd);
        throw fs::filesystem_error("cannot read", file,
                                   std::error_code(saved, std::generic_category()));
    }
    length = static_cast<std::size_t>(info.st_size);
    if (length == 0) {
        ::close(fd);
        // mmap refuses a length of zero, so an empty file yields a pointer that is null when read
        // but still owns a small object.
        return std::shared_ptr<const void>(std::make_shared<char>(0), nullptr);
    }
    void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping outlives its descriptor, so the descriptor is closed at once on success and
    // failure alike.
    int saved = errno;
    ::close(fd);
    if (mapping == MAP_FAILED) {
        throw fs::filesystem_error("cannot map", file,
                                   std::error_code(saved, std::generic_category()));
    }
    // munmap needs the length again, so the deleter carries it; the last shared owner unmaps the
    // file.
    return std::shared_ptr<const void>(
        mapping, [length](const void* p) { ::munmap(const_cast<void*>(p), length); });
}

DiskBackedAudioSampleSource::DiskBackedAudioSampleSource(std::shared_ptr<const void> mappedData,
                                                         Encoding encoding,
                                                         std::optional<fs::path> temporaryFile,
                                                         std::int64_t sampleCount)
    : mappedData_(std::move(mappedData)), encoding_(encoding),
      temporaryFile_(std::move(temporaryFile)), sampleCount_(sampleCount) {}

std::int64_t DiskBackedAudioSampleSource::copySamples(float* destination, std::int64_t offset,
                                                      std::int64_t count) const {
    // A negative offset is moved to 0 without shortening the count: offset −5 with count 10 asks
    // for samples 0 to 9.
    offset = std::max<std::int64_t>(offset, 0);
    if (count <= 0 || sampleCount_ == 0 || offset >= sampleCount_) {
        return 0;
    }
    // Near the end the copy is cut short: with 100 samples, offset 90 and count 20 give 10.
    const std::int64_t n = std::min(count, sampleCount_ - offset);
    const auto* bytes = static_cast<const unsigned char*>(mappedData_.get());
    if (encoding_.kind == Encoding::Kind::float32) {
        // Raw float files have no header, so dataOffset plays no part here.
        std::memcpy(destination, bytes + offset * 4, static_cast<std::size_t>(n) * 4);
        return n;
    }
    const unsigned char* start = bytes + encoding_.dataOffset + offset * 2;
    for (std::int64_t i = 0; i < n; ++i) {
        // Joining the bytes low first works at any alignment; the cast restores the sign, so FF FF
        // becomes −1.
        auto value = static_cast<std::int16_t>(start[2 * i] | (start[2 * i + 1] << 8));
        // The scale maps −32768 to exactly −1 and 32767 to just under 1.
        destination[i] = static_cast<float>(value) * (1.0f / 32768.0f);
    }
    return n;
}

void DiskBackedAudioSampleSource::removeTemporaryFile() const {
    // fs::remove returns false for a file that is already gone, which is turned into an error
    // here, so a second call throws. The path stays set after a removal.
    if (temporaryFile_ && !fs::remove(*temporaryFile_)) {
        throw fs::filesystem_error("cannot remove", *temporaryFile_,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    }
}

} // namespace pelnor::speech
