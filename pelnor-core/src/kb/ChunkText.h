#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace pelnor {

// A chunk's heading or text: an unchanging string that every copy of the chunk shares, so
// that the search view and the stored index hold its bytes once between them. Reads as a
// std::string.
class ChunkText {
public:
    ChunkText() = default;
    ChunkText(std::string text);
    ChunkText(const char* text) : ChunkText(std::string(text)) {}

    [[nodiscard]] const std::string& str() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }

    [[nodiscard]] bool empty() const { return str().empty(); }
    [[nodiscard]] std::size_t size() const { return str().size(); }

    friend bool operator==(const ChunkText& a, const ChunkText& b) { return a.str() == b.str(); }
    friend bool operator==(const ChunkText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const ChunkText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const ChunkText& a, const char* b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const ChunkText& text) {
        return out << text.str();
    }

private:
    static const std::string& none();

    std::shared_ptr<const std::string> text_;
};

} // namespace pelnor
