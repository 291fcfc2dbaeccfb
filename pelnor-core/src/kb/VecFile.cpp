/*
 * Turns keyed vectors into one flat byte string and back, refusing bytes that do not fit the
 * layout exactly. The in-memory parser and the file reader both go through check_header, which
 * works out from the header how long the whole file must be. The reader does this on the head
 * alone, then passes the complete bytes to the parser, which checks them again.
 */
#include "kb/VecFile.h"

#include "kb/VecHex.h"

#include <cmath>
#include <fstream>

namespace pelnor::kb {

namespace {

// Shifting instead of copying memory puts the low byte first on any host: 0x180 becomes 80 01 00
// 00.
void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>(v >> (8 * i)));
    }
}

// The caller must ensure that at + width lies within `bytes`. Without the uint8_t cast, a byte of
// 0x80 or more could sign-extend and set higher bits of the result.
uint64_t get_le(std::string_view bytes, std::size_t at, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
        v |= uint64_t(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    }
    return v;
}

struct Header {
    uint32_t dims;
    uint32_t count;
    std::size_t recordsAt;
    uint64_t expectedSize;
};

// Checks the fixed part of a file whose first 18 + L bytes are in `head`.
std::optional<Header> check_header(std::string_view head, std::string_view model) {
    if (head.size() < kVecHeaderBytes || head.substr(0, 8) != kVecMagic) {
        return std::nullopt;
    }
    Header h{};
    h.dims = static_cast<uint32_t>(get_le(head, 8, 4));
    h.count = static_cast<uint32_t>(get_le(head, 12, 4));
    const auto nameLength = static_cast<std::size_t>(get_le(head, 16, 2));
    if (nameLength != model.size() || head.size() < kVecHeaderBytes + nameLength ||
        head.substr(kVecHeaderBytes, nameLength) != model) {
        return std::nullopt;
    }
    if (h.dims < 1 || h.dims > kMaxVecDims) {
        return std::nullopt;
    }
    h.recordsAt = kVecHeaderBytes + nameLength;
    // Worked out in 64 bits, where even the largest u32 count times 8208 fits. A 5-byte name, dims
    // 4 and 3 records give 23 + 3 * 20 = 83.
    h.expectedSize = uint64_t(h.recordsAt) + uint64_t(h.count) * (16 + uint64_t(h.dims));
    return h;
}

} // namespace

std::string encode_vec_file(std::string_view model, uint32_t dims,
                            const std::vector<std::pair<ChunkKey, ChunkVector>>& records) {
    std::string out;
    out.reserve(kVecHeaderBytes + model.size() + records.size() * (16 + dims));
    out += kVecMagic;
    put_u32(out, dims);
    put_u32(out, static_cast<uint32_t>(records.size()));
    out.push_back(static_cast<char>(model.size() & 0xFF));
    out.push_back(static_cast<char>((model.size() >> 8) & 0xFF));
    out += model;
    for (const auto& [key, vec] : records) {
        out.append(reinterpret_cast<const char*>(key.data()), key.size());
        for (int8_t q : vec_hex::quantize(vec)) {
            out.push_back(static_cast<char>(q));
        }
    }
    return out;
}

std::optional<VecFileContent> parse_vec_file(std::string_view bytes, std::string_view model) {
    auto header = check_header(bytes, model);
    // The exact size keeps every record access below in range, and ties the count to bytes really
    // present before memory is reserved for it.
    if (!header || bytes.size() != header->expectedSize) {
        return std::nullopt;
    }
    VecFileContent content;
    content.count = header->count;
    content.records.reserve(header->count);
    std::vector<ChunkKey> keys;
    keys.reserve(header->count);
    const std::size_t recordBytes = 16 + header->dims;
    for (uint32_t r = 0; r < header->count; ++r) {
        std::string_view record = bytes.substr(header->recordsAt + r * recordBytes, recordBytes);
        VecRecord out;
        std::copy_n(reinterpret_cast<const uint8_t*>(record.data()), 16, out.key.begin());
        // Taken before the zero check, so the fingerprint also covers records that are dropped
        // below, as count does.
        keys.push_back(out.key);
        out.vec.resize(header->dims);
        double sum = 0;
        for (uint32_t i = 0; i < header->dims; ++i) {
            float v = static_cast<float>(static_cast<int8_t>(record[16 + i]));
            out.vec[i] = v;
            sum += static_cast<double>(v) * v;
        }
        // A zero vector has no direction, and dividing by its norm would give NaN. Bytes 3 and 4
        // give sum 25, norm 5 and the vector 0.6, 0.8.
        if (!(sum > 0)) {
            continue;
        }
        float norm = std::sqrt(static_cast<float>(sum));
        for (float& v : out.vec) {
            v /= norm;
        }
        content.records.push_back(std::move(out));
    }
    content.fingerprint = key_fingerprint(keys);
    return content;
}

std::optional<VecFileContent> read_vec_file(const std::filesystem::path& path,
                                            std::string_view model) {
    // Opened at its end, so that tellg gives the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    const auto size = static_cast<uint64_t>(in.tellg());
    const std::size_t headBytes = kVecHeaderBytes + model.size();
    if (size < headBytes) {
        return std::nullopt;
    }
    std::string bytes(headBytes, '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(headBytes))) {
        return std::nullopt;
    }
    auto header = check_header(bytes, model);
    if (!header || header->expectedSize != size) {
        return std::nullopt;
    }
    // Resizing keeps the head already read, and the stream stands right behind it, so only the
    // records are still to be read.
    bytes.resize(static_cast<std::size_t>(size));
    if (!in.read(bytes.data() + headBytes, static_cast<std::streamsize>(size - headBytes))) {
        return std::nullopt;
    }
    return parse_vec_file(bytes, model);
}

} // namespace pelnor::kb
