#pragma once

#include "FakeHttpServer.h"

#include <string>

namespace pelnor::test {

// An embeddings reply to the request `requestBody`: one small vector for each of its inputs,
// in their order.
FakeHttpServer::Reply embeddingsReply(const std::string& requestBody);

} // namespace pelnor::test
