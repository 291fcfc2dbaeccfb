#include "session/ErrorMessage.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(ErrorMessage, OneTextForEveryKindOfError) {
    // A core error shows its own message, whatever its case: a network failure of the core
    // says what it was, not the fixed connection text.
    EXPECT_EQ(errorMessage(pelnor::CoreError::network("connection refused by 10.0.0.2")),
              u"connection refused by 10.0.0.2");
    EXPECT_EQ(errorMessage(pelnor::CoreError::refused("the model declined")),
              u"the model declined");
    struct Row {
        TransportError::Kind kind;
        const char* expected;
    };
    for (const Row& row :
         {Row{TransportError::Kind::CannotConnect, "连不上服务器 / cannot connect"},
          Row{TransportError::Kind::Timeout, "超时 / timeout"},
          Row{TransportError::Kind::Other, "Protocol \"gopher\" is unknown"}}) {
        EXPECT_EQ(errorMessage(ApiFailure(
                      TransportError{row.kind, QStringLiteral("Protocol \"gopher\" is unknown")})),
                  QString::fromUtf8(row.expected));
    }
    EXPECT_EQ(errorMessage(ApiFailure(ApiError{QStringLiteral("密钥无效 / invalid key"), true})),
              u"密钥无效 / invalid key");
}

} // namespace
} // namespace corvela
