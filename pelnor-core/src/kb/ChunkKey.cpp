/*
 * Derives 16-byte content keys for chunks and folds lists of keys into one digest. chunk_key joins
 * heading and text and passes the bytes to key_of_bytes, which writes two hashes through put_le;
 * key_fingerprint reads the first of them back in the same byte order.
 */
#include "kb/ChunkKey.h"

#include <bit>
#include <string>

namespace pelnor::kb {

namespace {
constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr uint64_t kSecondBasis = 0x9e3779b97f4a7c15ULL;

void put_le(ChunkKey& key, std::size_t at, uint64_t word) {
    for (int i = 0; i < 8; ++i) {
        key[at + i] = static_cast<uint8_t>(word >> (8 * i));
    }
}
} // namespace

uint64_t fnv1a64(std::string_view bytes) {
    uint64_t h = kFnvBasis;
    for (char c : bytes) {
        // The cast keeps bytes from 0x80 up in the range 128 to 255; a signed char would
        // sign-extend and change the hash between platforms.
        h = (h ^ static_cast<uint8_t>(c)) * kFnvPrime;
    }
    return h;
}

ChunkKey key_of_bytes(std::string_view s) {
    uint64_t h1 = fnv1a64(s);
    uint64_t h2 = kSecondBasis;
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        h2 = (h2 ^ static_cast<uint8_t>(*it)) * kFnvPrime;
    }
    ChunkKey key{};
    put_le(key, 0, h1);
    put_le(key, 8, h2 ^ static_cast<uint64_t>(s.size()));
    return key;
}

ChunkKey chunk_key(std::string_view heading, std::string_view text) {
    std::string s;
    s.reserve(heading.size() + 1 + text.size());
    s += heading;
    s.push_back('\n');
    s += text;
    return key_of_bytes(s);
}

uint64_t key_fingerprint(const std::vector<ChunkKey>& keys) {
    uint64_t fp = 0;
    for (const ChunkKey& key : keys) {
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i) {
            word |= uint64_t(key[i]) << (8 * i);
        }
        // A ninth byte of 65 rotates the word by 65 % 63 = 2 bits.
        fp ^= std::rotl(word, key[8] % 63);
    }
    return fp;
}

} // namespace pelnor::kb
