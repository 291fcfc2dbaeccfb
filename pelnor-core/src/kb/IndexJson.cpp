#include "kb/IndexJson.h"

#include "kb/JsonText.h"
#include "kb/VecHex.h"

#include <limits>

namespace pelnor::kb {

namespace {

using nlohmann::json;

constexpr uint64_t kU32 = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kU64 = std::numeric_limits<uint64_t>::max();

void append_number(std::string& out, uint64_t n) {
    out += std::to_string(n);
}

struct Invalid {
    std::string reason;
};

const json* member(const json& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

const json& required(const json& object, const char* name) {
    const json* value = member(object, name);
    if (!value) {
        throw Invalid{std::string("missing field `") + name + "`"};
    }
    return *value;
}

uint64_t read_unsigned(const json& value, uint64_t maxValue, const char* name) {
    auto n = json_unsigned(value, maxValue);
    if (!n) {
        throw Invalid{std::string("invalid value for `") + name + "`"};
    }
    return *n;
}

std::string read_string(const json& value, const char* name) {
    if (!value.is_string()) {
        throw Invalid{std::string("invalid type for `") + name + "`, expected a string"};
    }
    return value.get<std::string>();
}

const json& read_object(const json& value, const char* name) {
    if (!value.is_object()) {
        throw Invalid{std::string("invalid type for `") + name + "`, expected a map"};
    }
    return value;
}

std::vector<float> read_vector(const json& value) {
    if (value.is_string()) {
        return vec_hex::decode(value.get_ref<const std::string&>());
    }
    if (value.is_array()) {
        std::vector<float> out;
        out.reserve(value.size());
        for (const json& element : value) {
            if (!element.is_number()) {
                throw Invalid{"data did not match any variant of untagged enum Stored"};
            }
            out.push_back(element.get<float>());
        }
        return out;
    }
    throw Invalid{"data did not match any variant of untagged enum Stored"};
}

FileMeta read_file_meta(const json& value) {
    read_object(value, "files");
    FileMeta meta;
    meta.size = read_unsigned(required(value, "size"), kU64, "size");
    meta.chunks = static_cast<uint32_t>(read_unsigned(required(value, "chunks"), kU32, "chunks"));
    if (const json* mtime = member(value, "mtime")) {
        meta.mtime = read_unsigned(*mtime, kU64, "mtime");
    }
    return meta;
}

Chunk read_chunk(const json& value) {
    read_object(value, "chunks");
    Chunk chunk;
    chunk.file = read_string(required(value, "file"), "file");
    if (const json* project = member(value, "project")) {
        chunk.project = read_string(*project, "project");
    }
    chunk.idx = static_cast<uint32_t>(read_unsigned(required(value, "idx"), kU32, "idx"));
    chunk.heading = read_string(required(value, "heading"), "heading");
    chunk.text = read_string(required(value, "text"), "text");
    if (const json* vec = member(value, "vec")) {
        chunk.vec = read_vector(*vec);
    }
    return chunk;
}

} // namespace

std::string index_to_json(const Index& index) {
    std::string out;
    std::size_t estimate = 64;
    for (const Chunk& chunk : index.chunks) {
        estimate += chunk.text.size() + chunk.heading.size() + chunk.file.size() +
                    chunk.project.size() + chunk.vec.size() * 2 + 64;
    }
    out.reserve(estimate + index.files.size() * 64);
    out += "{\"files\":{";
    bool first = true;
    for (const auto& [name, meta] : index.files) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        append_json_string(out, name);
        out += ":{\"size\":";
        append_number(out, meta.size);
        out += ",\"chunks\":";
        append_number(out, meta.chunks);
        out += ",\"mtime\":";
        append_number(out, meta.mtime);
        out.push_back('}');
    }
    out += "},\"chunks\":[";
    first = true;
    for (const Chunk& chunk : index.chunks) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        out += "{\"file\":";
        append_json_string(out, chunk.file);
        out += ",\"project\":";
        append_json_string(out, chunk.project);
        out += ",\"idx\":";
        append_number(out, chunk.idx);
        out += ",\"heading\":";
        append_json_string(out, chunk.heading);
        out += ",\"text\":";
        append_json_string(out, chunk.text);
        if (!chunk.vec.empty()) {
            out += ",\"vec\":\"";
            out += vec_hex::encode(chunk.vec);
            out.push_back('"');
        }
        out.push_back('}');
    }
    out += "],\"version\":";
    append_number(out, index.version);
    out += ",\"embed_model\":";
    append_json_string(out, index.embed_model);
    out.push_back('}');
    return out;
}

std::expected<Index, std::string> parse_index(std::string_view text) {
    auto document = parse_strict_json(text);
    if (!document) {
        return std::unexpected(std::string("not a well-formed JSON document"));
    }
    try {
        const json& root = read_object(*document, "index");
        Index index;
        const json& files = read_object(required(root, "files"), "files");
        for (const auto& [name, value] : files.items()) {
            index.files.emplace(name, read_file_meta(value));
        }
        const json& chunks = required(root, "chunks");
        if (!chunks.is_array()) {
            throw Invalid{"invalid type for `chunks`, expected a sequence"};
        }
        index.chunks.reserve(chunks.size());
        for (const json& value : chunks) {
            index.chunks.push_back(read_chunk(value));
        }
        std::vector<ChunkVector*> vectors;
        vectors.reserve(index.chunks.size());
        for (Chunk& chunk : index.chunks) {
            vectors.push_back(&chunk.vec);
        }
        ChunkVector::pack(vectors);
        index.version = 0;
        if (const json* version = member(root, "version")) {
            index.version = static_cast<uint32_t>(read_unsigned(*version, kU32, "version"));
        }
        if (const json* model = member(root, "embed_model")) {
            index.embed_model = read_string(*model, "embed_model");
        }
        return index;
    } catch (const Invalid& invalid) {
        return std::unexpected(invalid.reason);
    }
}

std::string active_to_json(const std::vector<std::string>& names) {
    if (names.empty()) {
        return "{\n  \"active\": []\n}";
    }
    std::string out = "{\n  \"active\": [\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        out += "    ";
        append_json_string(out, names[i]);
        out += i + 1 < names.size() ? ",\n" : "\n";
    }
    out += "  ]\n}";
    return out;
}

std::optional<std::vector<std::string>> parse_active(std::string_view text) {
    auto document = parse_strict_json(text);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    const json* active = member(*document, "active");
    if (!active || !active->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const json& name : *active) {
        if (!name.is_string()) {
            return std::nullopt;
        }
        names.push_back(name.get<std::string>());
    }
    return names;
}

} // namespace pelnor::kb
