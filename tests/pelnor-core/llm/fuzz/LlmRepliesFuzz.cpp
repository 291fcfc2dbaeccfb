// Arbitrary bytes into everything that reads what a provider sends back: the server-sent
// events reader (fed in two blocks, cut where the first byte says), the chat and embeddings
// reply parsers, and the caption cleaners. Besides crashes it checks that the streamed answer
// is exactly the pieces the sink received.
#include "llm/CaptionText.h"
#include "llm/ChatReply.h"
#include "llm/StreamReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

class JoiningSink final : public pelnor::TextSink {
public:
    void on_status(const std::string&) override { ++statuses; }
    void on_text(const std::string& delta) override { joined += delta; }
    std::string joined;
    std::uint64_t statuses = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelnor;
    using namespace pelnor::llm;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    JoiningSink sink;
    StreamReader reader(&sink);
    std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    if (!reader.feed(bytes.substr(0, cut))) {
        (void)reader.feed(bytes.substr(cut));
    }
    if (sink.joined != reader.answer() ||
        sink.statuses > reader.thinking_chars() / StreamReader::kStatusEveryChars) {
        std::abort();
    }

    nlohmann::json reply = parse_reply(bytes);
    (void)compact(reply);
    (void)openai_answer(reply, "m");
    (void)anthropic_answer(reply, "m");
    (void)embedding_vectors(reply);
    (void)status_error(503, reply);

    (void)clean_translation(bytes, "Simplified Chinese");
    (void)clean_translation(bytes, "French");
    (void)extract_tag(bytes, "source");
    (void)looks_like_commentary(bytes);
    (void)cjk_share(bytes);
    return 0;
}
