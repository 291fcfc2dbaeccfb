/*
 * Computes a digest over bytes that arrive in pieces, from memory or read back from a file, with
 * one OpenSSL context as its state. A factory sets up the context, update() and updateFromFile()
 * feed it, and hex() closes the calculation. Pieces are hashed in call order, so they have to be
 * fed in the order they have in the file.
 */
#include "hub/download/StreamDigest.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

namespace pelnor::speech {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 1'048'576;

[[noreturn]] void throwErrno(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

} // namespace

void StreamDigest::Free::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

StreamDigest::StreamDigest(std::unique_ptr<evp_md_ctx_st, Free> context)
    : context_(std::move(context)) {}
StreamDigest::StreamDigest(StreamDigest&&) noexcept = default;
StreamDigest& StreamDigest::operator=(StreamDigest&&) noexcept = default;
StreamDigest::~StreamDigest() = default;

StreamDigest StreamDigest::sha256() {
    std::unique_ptr<evp_md_ctx_st, Free> context(EVP_MD_CTX_new());
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    return StreamDigest(std::move(context));
}

StreamDigest StreamDigest::gitBlobSha1(std::uint64_t size) {
    std::unique_ptr<evp_md_ctx_st, Free> context(EVP_MD_CTX_new());
    EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr);
    StreamDigest digest(std::move(context));
    std::string header = "blob " + std::to_string(size);
    // Git hashes the header with its terminating NUL, so a 12-byte file starts with "blob 12" and
    // a zero byte. The header goes in first, which is why the size must be known before the
    // content.
    header.push_back('\0');
    digest.update(header);
    return digest;
}

void StreamDigest::update(std::string_view bytes) {
    EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

void StreamDigest::updateFromFile(const fs::path& file, std::int64_t bytes) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        throwErrno("cannot open for hashing", file, errno);
    }
    std::vector<char> buffer(kChunk);
    // With a negative count the limit is out of reach, and the end of the file ends the loop
    // instead.
    std::uint64_t left = bytes < 0 ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
    while (left > 0) {
        const ssize_t n = ::read(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 || (n == 0 && bytes >= 0)) {
            // A read of 0 sets no errno, so a file shorter than the count is reported as EIO. The
            // value is saved before close() can overwrite errno.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            throwErrno("cannot read for hashing", file, error);
        }
        if (n == 0) {
            break;
        }
        update({buffer.data(), static_cast<std::size_t>(n)});
        left -= static_cast<std::uint64_t>(n);
    }
    ::close(fd);
}

std::string StreamDigest::hex() {
    static constexpr char digits[] = "0123456789abcdef";
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
    std::string out;
    out.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        // High half first: the byte 0xAF becomes "af".
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 15]);
    }
    return out;
}

} // namespace pelnor::speech
