/*
 * Answers an embeddings request by counting its "input": two entries give indexes 0 and 1, each
 * with the vector [1.0, 0.5], and a body that isn't JSON throws.
 */
#include "EmbeddingsReply.h"

#include <nlohmann/json.hpp>

namespace pelnor::test {

FakeHttpServer::Reply embeddingsReply(const std::string& requestBody) {
    nlohmann::json data = nlohmann::json::array();
    const auto inputs = nlohmann::json::parse(requestBody)["input"];
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        data.push_back({{"index", i}, {"embedding", {1.0, 0.5}}});
    }
    return FakeHttpServer::Reply{.body = nlohmann::json{{"data", data}}.dump()};
}

} // namespace pelnor::test
