#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pelnor::kb {

// 16 bytes naming a chunk by its content (heading, a line feed, text), the same on every
// device: FNV-1a 64 forwards, then a second FNV pass backwards from another basis XOR the
// byte length, both little-endian.
using ChunkKey = std::array<uint8_t, 16>;

[[nodiscard]] uint64_t fnv1a64(std::string_view bytes);

// The key of the bytes `s` ("heading\ntext" for a chunk).
[[nodiscard]] ChunkKey key_of_bytes(std::string_view s);

// The key of a chunk.
[[nodiscard]] ChunkKey chunk_key(std::string_view heading, std::string_view text);

// Order-free digest of keys: XOR of each key's first word rotated left by (byte 8 mod 63).
// A key given twice cancels out; 0 for no key.
[[nodiscard]] uint64_t key_fingerprint(const std::vector<ChunkKey>& keys);

struct ChunkKeyHash {
    std::size_t operator()(const ChunkKey& key) const {
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i) {
            word |= uint64_t(key[i]) << (8 * i);
        }
        return static_cast<std::size_t>(word);
    }
};

} // namespace pelnor::kb
