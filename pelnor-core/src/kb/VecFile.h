#pragma once

#include "kb/ChunkKey.h"
#include "kb/ChunkVector.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The shared vector file of one project of one device: "CORVVEC1", u32 dims, u32 count,
// u16 name length, the model name, then per record a 16-byte chunk key and dims signed
// bytes; little-endian, no padding, no checksum. Pure functions, callable from any thread.
namespace pelnor::kb {

inline constexpr std::string_view kVecMagic = "CORVVEC1";
inline constexpr uint32_t kMaxVecDims = 8192;
inline constexpr std::size_t kVecHeaderBytes = 18;

struct VecRecord {
    ChunkKey key;
    std::vector<float> vec; // unit length
};

// The file's bytes: every vector quantized to signed bytes (largest magnitude to 127).
// Every vector must have `dims` components.
[[nodiscard]] std::string
encode_vec_file(std::string_view model, uint32_t dims,
                const std::vector<std::pair<ChunkKey, ChunkVector>>& records);

// What a valid file holds: its records with all-zero ones dropped, and the raw record count
// and the fingerprint of every record's key, for comparing with what would be written.
struct VecFileContent {
    std::vector<VecRecord> records;
    uint64_t count = 0;
    uint64_t fingerprint = 0;
};

// The content of a file that passes every check (magic, model name, dims 1 to 8192, exact
// size), or nothing.
[[nodiscard]] std::optional<VecFileContent> parse_vec_file(std::string_view bytes,
                                                           std::string_view model);

// Reads and parses the file at `path`. Its size is checked against its header before the
// records are read, so a damaged or hostile file is never read whole.
[[nodiscard]] std::optional<VecFileContent> read_vec_file(const std::filesystem::path& path,
                                                          std::string_view model);

} // namespace pelnor::kb
