// Feeds one input to a reader of files that may come from outside: the first byte picks the
// reader, the rest is the file. Any crash, hang or sanitizer report is a finding; a reader
// that accepts an input must also accept what it writes back.
#include "kb/Chunking.h"
#include "kb/IndexJson.h"
#include "kb/Tokenize.h"
#include "kb/VecFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_kb_readers: %s\n", what);
        std::abort();
    }
}

void read_index(std::string_view bytes) {
    auto index = pelnor::kb::parse_index(bytes);
    if (!index) {
        return;
    }
    auto again = pelnor::kb::parse_index(pelnor::kb::index_to_json(*index));
    require(again.has_value(), "a written index does not read back");
    require(again->files == index->files && again->chunks.size() == index->chunks.size(),
            "a written index reads back different");
}

void read_state(std::string_view bytes) {
    auto names = pelnor::kb::parse_active(bytes);
    if (!names) {
        return;
    }
    require(pelnor::kb::parse_active(pelnor::kb::active_to_json(*names)) == names,
            "a written kb.json reads back different");
}

void read_vectors(std::string_view bytes) {
    // The model name is the file's own when the header holds one that fits.
    std::string_view model = "mini";
    if (bytes.size() >= 18) {
        std::size_t length =
            static_cast<uint8_t>(bytes[16]) | (static_cast<uint8_t>(bytes[17]) << 8);
        if (bytes.size() >= 18 + length) {
            model = bytes.substr(18, length);
        }
    }
    auto content = pelnor::kb::parse_vec_file(bytes, model);
    if (!content || content->records.empty()) {
        return;
    }
    std::vector<std::pair<pelnor::kb::ChunkKey, pelnor::ChunkVector>> records;
    for (const auto& record : content->records) {
        records.emplace_back(record.key, record.vec);
    }
    const auto dims = static_cast<uint32_t>(records.front().second.size());
    auto again =
        pelnor::kb::parse_vec_file(pelnor::kb::encode_vec_file(model, dims, records), model);
    require(again && again->records.size() == records.size(),
            "a written vector file reads back different");
}

void chunk_text(std::string_view bytes) {
    auto chunks = pelnor::kb::chunk_document("P", "f.md", bytes);
    for (const auto& chunk : chunks) {
        require(!chunk.text.empty(), "an empty chunk");
        (void)pelnor::kb::tokenize(chunk.text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        read_index(bytes);
        break;
    case 1:
        read_state(bytes);
        break;
    case 2:
        read_vectors(bytes);
        break;
    default:
        chunk_text(bytes);
        break;
    }
    return 0;
}
