// Fuzz target of what Microsoft's services answer: the input, split at its first NUL, is a
// token endpoint's reply and a Graph page of chat messages (with the chat's members). Whatever
// they hold, the readers give tokens, messages and titles or a failure, never a crash.
#include "teams/Teams.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using corvela::Teams;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "teams replies fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray token = split < 0 ? input : input.left(split);
    const QByteArray graph = split < 0 ? QByteArray() : input.mid(split + 1);

    for (const int status : {200, 400}) {
        const auto reply = Teams::tokenReply(status, token);
        check(!reply || status == 200, "tokens taken from a refusal");
    }

    const QJsonObject page = QJsonDocument::fromJson(graph).object();
    const QJsonArray rows = page.value(u"value").toArray();
    for (const auto& message : Teams::parseMessages(rows)) {
        check(!message.text.isEmpty(), "a message without text");
    }
    for (const QJsonValue& row : rows) {
        const QJsonObject chat = row.toObject();
        const QJsonValue topic = chat.value(u"topic");
        (void)Teams::chatTitle(topic.isString() ? std::optional(topic.toString()) : std::nullopt,
                               chat.value(u"members").toArray(), QStringLiteral("me"));
        (void)Teams::parseDate(chat.value(u"createdDateTime"));
        (void)Teams::htmlToText(chat.value(u"body").toObject().value(u"content").toString());
    }
    (void)Teams::htmlToText(QString::fromUtf8(graph));
    return 0;
}
