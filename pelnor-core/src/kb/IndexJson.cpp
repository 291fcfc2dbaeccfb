/*
 * Turns an index into JSON text and back. Writing goes through one appender that serves both the
 * whole string and the block-wise sink, so the two forms cannot differ. Reading feeds the
 * library's event parser, from memory or from a file, into a reader that builds a JSON tree of
 * everything but the chunks, which become structs one by one. The tree is converted only after the
 * whole document has been accepted. A refused field travels as a thrown Invalid and leaves as the
 * error of the result.
 */
#include "kb/IndexJson.h"

#include "kb/JsonText.h"
#include "kb/VecHex.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>

namespace pelnor::kb {

namespace {

using nlohmann::json;

constexpr uint64_t kU32 = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kU64 = std::numeric_limits<uint64_t>::max();

void append_number(std::string& out, uint64_t n) {
    out += std::to_string(n);
}

// Thrown by the read functions below; take_chunk and read_index_from catch it, so it does not
// reach the callers of the public functions.
struct Invalid {
    std::string reason;
};

// The pointer leads into `object` and lives no longer than it. A member that is present but null
// is found, so an optional member written as null is refused by the typed readers, not taken as
// missing.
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

// The range is checked before the callers' casts: an `idx` of 4294967296 is refused here, where a
// bare cast to uint32_t would make it 0.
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

// One element that is not a number refuses the whole vector; integers are accepted and become
// floats.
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

// Vectors read since the last packing are given a shared block every this many chunks:
// a scan still reads them in order, and the reading never holds them twice over.
constexpr std::size_t kPackChunks = 4096;

// The events of one document, built into values as the library's own reader builds them,
// refusing a member named twice; each element of the top-level "chunks" is read into a Chunk
// as soon as it is complete and never kept, so that an index is never held twice over.
class IndexReader {
public:
    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t value, const std::string&) { return put(value); }
    bool string(std::string& value) { return put(std::move(value)); }
    bool binary(json::binary_t& value) { return put(std::move(value)); }
    bool start_object(std::size_t) {
        open(json::value_t::object);
        keys_.emplace_back();
        return true;
    }
    bool key(std::string& name) {
        // There is one set per open object, as a nested object may reuse the names of those around
        // it. Without this stop, slot() would hand out the same member again and the later value
        // would replace the earlier one.
        if (!keys_.back().insert(name).second) {
            return false;
        }
        key_ = std::move(name);
        return true;
    }
    bool end_object() {
        keys_.pop_back();
        return close();
    }
    bool start_array(std::size_t) {
        // Asked before open(), which puts the new array itself on the stack. The object test
        // matters because key_ outlives its object: in [{"chunks":1},[2]] it is still "chunks"
        // when the inner array starts, though the root is an array.
        const bool chunks = stack_.size() == 1 && stack_.back()->is_object() && key_ == "chunks";
        open(json::value_t::array);
        if (chunks) {
            chunkList_ = stack_.back();
        }
        return true;
    }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    // The document with "chunks" (when it is an array) left empty.
    [[nodiscard]] const json& root() const { return root_; }
    // The first reason a chunk was refused, if any.
    [[nodiscard]] const std::optional<std::string>& chunk_error() const { return chunkError_; }
    // Packs the vectors still outstanding first: of 10000 chunks, two runs of 4096 were packed on
    // the way and the last 1808 are packed here. It empties the reader's list, so it is to be
    // called once.
    std::vector<Chunk> take_chunks() {
        pack_vectors();
        return std::move(chunks_);
    }

private:
    // Where a new value goes: the root, a member of the open object, the end of the open
    // array, or, for an element of the chunk list, aside until it is complete.
    json* slot() {
        if (stack_.empty()) {
            return &root_;
        }
        json* parent = stack_.back();
        if (parent == chunkList_) {
            pending_ = json();
            return &pending_;
        }
        if (parent->is_object()) {
            return &(*parent)[key_];
        }
        parent->push_back(json());
        return &parent->back();
    }
    bool put(json value) {
        json* target = slot();
        *target = std::move(value);
        // A bare value in the chunk list, as in "chunks":[1], is complete at once and goes to
        // read_chunk, which refuses it.
        if (target == &pending_) {
            take_chunk();
        }
        return true;
    }
    void open(json::value_t type) {
        json* target = slot();
        *target = json(type);
        stack_.push_back(target);
    }
    bool close() {
        const json* closed = stack_.back();
        stack_.pop_back();
        // Only the close of the element itself matches; objects and arrays nested in it have
        // addresses of their own.
        if (closed == &pending_) {
            take_chunk();
        }
        return true;
    }
    void take_chunk() {
        // After the first refusal the rest is still parsed, since the syntax of the whole document
        // is judged before this reason is reported, but no more chunks are built.
        if (chunkError_) {
            return;
        }
        try {
            chunks_.push_back(read_chunk(pending_));
        } catch (const Invalid& invalid) {
            chunkError_ = invalid.reason;
        }
        pending_ = json();
        if (chunks_.size() - packed_ >= kPackChunks) {
            pack_vectors();
        }
    }
    void pack_vectors() {
        std::vector<ChunkVector*> vectors;
        vectors.reserve(chunks_.size() - packed_);
        for (std::size_t i = packed_; i < chunks_.size(); ++i) {
            vectors.push_back(&chunks_[i].vec);
        }
        ChunkVector::pack(vectors);
        packed_ = chunks_.size();
    }

    json root_;
    json pending_;
    // The top-level "chunks" array inside root_, null until it starts; slot() compares the open
    // parent with it to divert the elements.
    const json* chunkList_ = nullptr;
    // The open objects and arrays, outermost first. The pointers hold while their values are open:
    // object members are map nodes that do not move, and an array grows only after its last
    // element has closed.
    std::vector<json*> stack_;
    std::vector<std::unordered_set<std::string>> keys_;
    std::string key_;
    std::vector<Chunk> chunks_;
    std::size_t packed_ = 0;
    std::optional<std::string> chunkError_;
};

// The bytes of an open file, read a block at a time, as the input iterator that the JSON
// reader takes; the end iterator is the default one.
class FileBytes {
public:
    // Fills the buffer at once, so that an empty file is at its end before the first step.
    explicit FileBytes(std::FILE* file) : file_(file) { refill(); }

    // Holds no position of its own: copies share that of the FileBytes, so stepping one steps them
    // all, as a single-pass input iterator may. The FileBytes must outlive them.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        Iterator() = default;
        explicit Iterator(FileBytes* in) : in_(in) {}
        reference operator*() const { return *in_->next_; }
        Iterator& operator++() {
            if (++in_->next_ == in_->end_) {
                in_->refill();
            }
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_end() == other.at_end(); }

    private:
        [[nodiscard]] bool at_end() const { return !in_ || in_->next_ == in_->end_; }
        FileBytes* in_ = nullptr;
    };

    [[nodiscard]] bool failed() const { return std::ferror(file_) != 0; }

private:
    void refill() {
        // fread gives fewer bytes than asked only at the end of the file or on an error, and 0
        // bytes leave next_ equal to end_, which is the end test. An error thus looks like the end
        // until failed() is asked.
        const std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        next_ = buffer_.data();
        end_ = next_ + n;
    }

    std::FILE* file_;
    std::array<char, 1 << 16> buffer_{};
    const char* next_ = nullptr;
    const char* end_ = nullptr;
};

// The index that a reader gathered from a document the JSON reader accepted as a whole.
Index index_of(IndexReader& reader) {
    const json& root = read_object(reader.root(), "index");
    Index index;
    const json& files = read_object(required(root, "files"), "files");
    for (const auto& [name, value] : files.items()) {
        index.files.emplace(name, read_file_meta(value));
    }
    const json& chunks = required(root, "chunks");
    if (!chunks.is_array()) {
        throw Invalid{"invalid type for `chunks`, expected a sequence"};
    }
    // Must come before the chunks are taken: those gathered ahead of the refused one would
    // otherwise pass for the whole list.
    if (reader.chunk_error()) {
        throw Invalid{*reader.chunk_error()};
    }
    index.chunks = reader.take_chunks();
    // Replaces the default kVersion, with which an index that names no version would pass for a
    // current one.
    index.version = 0;
    if (const json* version = member(root, "version")) {
        index.version = static_cast<uint32_t>(read_unsigned(*version, kU32, "version"));
    }
    if (const json* model = member(root, "embed_model")) {
        index.embed_model = read_string(*model, "embed_model");
    }
    return index;
}

template <class Input> std::expected<Index, std::string> read_index_from(Input first, Input last) {
    IndexReader reader;
    // This also refuses text after the document, and it returns false when key() does, so a member
    // named twice is reported with this same reason.
    if (!json::sax_parse(first, last, &reader)) {
        return std::unexpected(std::string("not a well-formed JSON document"));
    }
    try {
        return index_of(reader);
    } catch (const Invalid& invalid) {
        return std::unexpected(invalid.reason);
    }
}

} // namespace

namespace {

// Appends the index's text to `out`, calling `flush(out)` after each chunk; `flush` may hand
// the text on and empty `out`.
template <class Flush> void append_index(const Index& index, std::string& out, Flush&& flush) {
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
        // The first flush comes after all of `files` and one chunk are in `out`, and the text
        // after the last chunk is left in `out` for the caller.
        flush(out);
    }
    out += "],\"version\":";
    append_number(out, index.version);
    out += ",\"embed_model\":";
    append_json_string(out, index.embed_model);
    out.push_back('}');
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
    append_index(index, out, [](std::string&) {});
    return out;
}

void write_index_json(const Index& index, const std::function<void(std::string_view)>& sink) {
    constexpr std::size_t kBlockBytes = 1 << 20;
    std::string block;
    // The extra room is for the chunk that crosses the limit, since the size is looked at only
    // after a whole chunk has been appended.
    block.reserve(kBlockBytes + (64 << 10));
    append_index(index, block, [&](std::string& out) {
        if (out.size() >= kBlockBytes) {
            sink(out);
            out.clear();
        }
    });
    // Never empty, as the closing members are appended after the last flush. An index without
    // chunks reaches the sink in this one call.
    sink(block);
}

std::expected<Index, std::string> parse_index(std::string_view text) {
    return read_index_from(text.begin(), text.end());
}

std::expected<Index, std::string> read_index_json(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        return std::unexpected(std::string("not readable"));
    }
    FileBytes bytes(file.get());
    auto index = read_index_from(FileBytes::Iterator(&bytes), FileBytes::Iterator());
    // Asked before the result is used: a read error ends the input just as the end of the file
    // does, so the parser may have failed because of it, or accepted a document with unread bytes
    // behind it.
    if (bytes.failed()) {
        return std::unexpected(std::string("not readable"));
    }
    return index;
}

std::string active_to_json(const std::vector<std::string>& names) {
    // An empty list closes on its own line, a form the loop below would not give.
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
        // One element that is not a string refuses the whole list instead of being skipped. Names
        // that occur twice are kept, and other members of the document are ignored.
        if (!name.is_string()) {
            return std::nullopt;
        }
        names.push_back(name.get<std::string>());
    }
    return names;
}

} // namespace pelnor::kb
