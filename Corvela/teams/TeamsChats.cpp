// The Graph reads of Teams: chats, their members and messages, as plain-text records.
#include "teams/Teams.h"

#include "languages/L10n.h"
#include "languages/TextTrim.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace corvela {
namespace {

const QString kFirstChatForm =
    QStringLiteral("/me/chats?$top=50&$orderby=lastMessagePreview/createdDateTime desc"
                   "&$expand=members,lastMessagePreview");
// Some tenants refuse the two expansions together; the members then come from kMemberListing.
const QString kSecondChatForm =
    QStringLiteral("/me/chats?$top=50&$orderby=lastMessagePreview/createdDateTime desc"
                   "&$expand=lastMessagePreview");
// Lists chats without the order of the two forms above, so the members of one page of chats may be
// spread over several pages here.
const QString kMemberListing = QStringLiteral("/me/chats?$top=50&$expand=members");
// Requests per call of fetchMissingMembers(); at 50 chats a page, one call looks through at most
// 500 chats.
constexpr int kMemberPageBudget = 10;

// Any other JSON type, null included, counts as absent, while an empty string is still returned as
// a value.
std::optional<QString> text(const QJsonValue& value) {
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QString> nextLink(const QJsonObject& page) {
    return text(page.value(u"@odata.nextLink"));
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Reads one page of chats: the first when `next` is absent, else the page behind that link. Titles
// need the members of chats without a topic, so those missing from the reply are looked up before
// the summaries are built. Without a stored sign-in `me` is empty, and the user's own name is then
// not left out of the titles.
QCoro::Task<Teams::Result<Teams::ChatPage>> Teams::listChats(std::optional<QString> next) {
    const auto stored = loadStoredSignIn();
    const QString me = stored ? stored->userID : QString();
    Result<QJsonObject> reply;
    if (next) {
        reply = co_await graphGET(*next);
    } else {
        // A first page starts a new listing, so member data from the previous one is dropped and
        // the member lookup goes back to its first page. Later pages keep both and build on what
        // was already read.
        memberCache_.clear();
        memberNext_ = kMemberListing;
        reply = co_await graphGET(kFirstChatForm);
        // Only status 400 leads to the second form; any other failure goes straight to the caller.
        if (!reply && reply.error().kind == Failure::Kind::Http && reply.error().status == 400) {
            reply = co_await graphGET(kSecondChatForm);
        }
    }
    if (!reply) {
        co_return std::unexpected(reply.error());
    }
    const QJsonArray rows = reply->value(u"value").toArray();
    const std::optional<QString> link = nextLink(*reply);
    QStringList missing;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const std::optional<QString> id = text(row.value(u"id"));
        const std::optional<QString> topic = text(row.value(u"topic"));
        // Only a row without the "members" key needs the lookup; an empty array counts as an
        // answer. Chats with a topic are left out because their title doesn't use the members.
        if (id && !row.contains(u"members") && (!topic || topic->isEmpty())) {
            missing.append(*id);
        }
    }
    if (!missing.isEmpty()) {
        // The lookup reports no failure: a chat whose members stay unknown gets the general title,
        // and the page is still delivered.
        co_await fetchMissingMembers(missing);
    }
    log(pelnor::LogLevel::Info, QStringLiteral("[teams] %1 chats listed, more: %2, members asked "
                                               "separately: %3")
                                    .arg(rows.size())
                                    .arg(boolText(link.has_value()), boolText(!missing.isEmpty())));
    ChatPage page{.next = link};
    for (const QJsonValue& value : rows) {
        // Rows without an id are dropped, so a page can hold fewer chats than rows and still have
        // a next link.
        if (auto chat = chatSummary(value.toObject(), me)) {
            page.chats.append(std::move(*chat));
        }
    }
    co_return page;
}

// Fills memberCache_ page by page until all of `chatIDs` are known, the listing ends or the budget
// is used up. The position is kept in memberNext_ between calls, so a lookup for a later page of
// chats goes on where this one stopped.
QCoro::Task<> Teams::fetchMissingMembers(QStringList chatIDs) {
    for (int pages = 0;; ++pages) {
        // Checked before each request, so chats already in the cache cost none.
        const bool allKnown = std::ranges::all_of(
            chatIDs, [this](const QString& id) { return memberCache_.contains(id); });
        if (allKnown || !memberNext_ || pages >= kMemberPageBudget) {
            co_return;
        }
        const auto reply = co_await graphGET(*memberNext_);
        if (!reply) {
            co_return; // the next lookup resumes from the same page
        }
        for (const QJsonValue& value : reply->value(u"value").toArray()) {
            const QJsonObject row = value.toObject();
            if (const auto id = text(row.value(u"id"))) {
                // Every chat of the page is kept, not just the wanted ones, since a later page of
                // chats may ask for them.
                memberCache_.insert(*id, row.value(u"members").toArray());
            }
        }
        // Moved on only after the whole page is cached. After the last page it is empty, which
        // ends this lookup and later ones until listChats() starts again from the first page.
        memberNext_ = nextLink(*reply);
    }
}

std::optional<TeamsChat> Teams::chatSummary(const QJsonObject& row, const QString& me) const {
    const std::optional<QString> id = text(row.value(u"id"));
    if (!id) {
        return std::nullopt;
    }
    const QJsonValue previewValue = row.value(u"lastMessagePreview");
    const QJsonObject preview = previewValue.toObject();
    const QJsonValue members = row.value(u"members");
    TeamsChat chat;
    chat.id = *id;
    // Members in the row itself win over the cache; a chat found in neither gets an empty array
    // and so the general title.
    chat.title = chatTitle(text(row.value(u"topic")),
                           members.isArray() ? members.toArray() : memberCache_.value(*id), me);
    chat.kind = text(row.value(u"chatType")).value_or(QString());
    chat.preview =
        htmlToText(text(preview.value(u"body").toObject().value(u"content")).value_or(QString()));
    if (previewValue.isObject()) {
        chat.updated = parseDate(preview.value(u"createdDateTime"));
    }
    return chat;
}

// Uses the topic as it stands unless it is blank, else the names of the members other than `me`. A
// member without a user id can't be compared and counts as another person; one without a name is
// passed over.
QString Teams::chatTitle(const std::optional<QString>& topic, const QJsonArray& members,
                         const QString& me) {
    if (topic && !trimBlanks(*topic).isEmpty()) {
        return *topic;
    }
    QStringList names;
    for (const QJsonValue& value : members) {
        const QJsonObject member = value.toObject();
        const std::optional<QString> user = text(member.value(u"userId"));
        const std::optional<QString> name = text(member.value(u"displayName"));
        if ((!user || *user != me) && name && !name->isEmpty()) {
            names.append(*name);
        }
    }
    if (names.isEmpty()) {
        return L10n::text(QStringLiteral("对话 / Chat"));
    }
    if (names.size() <= 3) {
        return names.join(QStringLiteral(", "));
    }
    // Five names A to E give "A, B, C +2".
    return names.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" +") +
           QString::number(names.size() - 3);
}

// `chat` is taken by value because the coroutine keeps its own copy while it is suspended. With
// `next` given, that link replaces the whole path and the chat's id plays no part.
QCoro::Task<Teams::Result<Teams::MessagePage>> Teams::listMessages(TeamsChat chat,
                                                                   std::optional<QString> next) {
    // Newest first, so that the first page holds the latest messages and each next link
    // leads to earlier ones; every page is handed on oldest first.
    const QString path =
        next.value_or(QStringLiteral("/chats/") + chat.id +
                      QStringLiteral("/messages?$top=50&$orderby=createdDateTime desc"));
    const auto reply = co_await graphGET(path);
    if (!reply) {
        co_return std::unexpected(reply.error());
    }
    const QJsonArray rows = reply->value(u"value").toArray();
    MessagePage page{parseMessages(rows), nextLink(*reply)};
    // parseMessages() keeps the order received, newest first, so the page is turned round here. An
    // earlier page can then be put in front of this one as it is.
    std::ranges::reverse(page.messages);
    log(pelnor::LogLevel::Info, QStringLiteral("[teams] %1 rows read, %2 written messages, earlier "
                                               "ones: %3")
                                    .arg(rows.size())
                                    .arg(page.messages.size())
                                    .arg(boolText(page.next.has_value())));
    co_return page;
}

QList<TeamsMessage> Teams::parseMessages(const QJsonArray& rows) {
    QList<TeamsMessage> messages;
    for (const QJsonValue& value : rows) {
        if (auto message = parseMessage(value.toObject())) {
            messages.append(std::move(*message));
        }
    }
    return messages;
}

// Turns a row into a message, or nothing when it is a system event, deleted, without an id or
// without text.
std::optional<TeamsMessage> Teams::parseMessage(const QJsonObject& row) {
    if (text(row.value(u"messageType")) != u"message") {
        return std::nullopt; // system events
    }
    const QJsonValue deleted = row.value(u"deletedDateTime");
    // Both a missing key and an explicit null mean that the message was not deleted.
    if (!deleted.isUndefined() && !deleted.isNull()) {
        return std::nullopt;
    }
    const std::optional<QString> id = text(row.value(u"id"));
    if (!id) {
        return std::nullopt;
    }
    const QString body =
        htmlToText(text(row.value(u"body").toObject().value(u"content")).value_or(QString()));
    // A body made of tags alone, such as a single image, has no text left after htmlToText() and
    // is skipped, which keeps TeamsMessage::text non-empty.
    if (body.isEmpty()) {
        return std::nullopt;
    }
    const QJsonObject from = row.value(u"from").toObject();
    // A missing or null "from" reads as an empty object at each level, so the chain ends at "?"
    // without further checks.
    const QString sender =
        text(from.value(u"user").toObject().value(u"displayName"))
            .or_else(
                [&] { return text(from.value(u"application").toObject().value(u"displayName")); })
            .value_or(QStringLiteral("?"));
    return TeamsMessage{*id, sender, parseDate(row.value(u"createdDateTime")), body};
}

// The order of steps matters: line ends are taken from the tags before the tags are removed, and
// entities are decoded after that, so an escaped "&lt;b&gt;" survives as the text "<b>".
// "<p>a</p><p>b</p>" becomes "a" and "b" on two lines; blank lines are dropped.
QString Teams::htmlToText(const QString& html) {
    static const QRegularExpression lineBreak(QStringLiteral("(?i)<br\\s*/?>"));
    static const QRegularExpression blockEnd(
        QStringLiteral("(?i)</(p|div|li|tr|h[1-6]|blockquote)>"));
    static const QRegularExpression tag(QStringLiteral("(?s)<[^>]+>"));
    QString text = html;
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(blockEnd, QStringLiteral("\n"));
    text.remove(tag);
    // "&amp;" comes last so that nothing is decoded twice: "&amp;lt;" must end as "&lt;", not as
    // "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&nbsp;", " "}, {"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
        {"&#39;", "'"},  {"&apos;", "'"}, {"&amp;", "&"},
    };
    for (const auto& [entity, character] : entities) {
        text.replace(QLatin1StringView(entity), QLatin1StringView(character));
    }
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = trimBlanks(line);
        if (!trimmed.isEmpty()) {
            lines.append(trimmed);
        }
    }
    return lines.join(u'\n');
}

// Reads an ISO date and time that must carry "Z" or an offset, and returns it in UTC. For example,
// 10:00:00+02:00 has an offset of 7200 seconds and becomes 08:00:00.
std::optional<QDateTime> Teams::parseDate(const QJsonValue& value) {
    static const QRegularExpression form(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]+))?"
        "(Z|([+-])([0-9]{2}):([0-9]{2}))$"));
    const auto match = form.match(value.toString());
    if (!value.isString() || !match.hasMatch()) {
        return std::nullopt;
    }
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    // The fraction may have any number of digits; it is padded and then cut, not rounded, to
    // three. ".5" gives 500 and ".1239999" gives 123.
    const int millis = match.captured(7).isEmpty()
                           ? 0
                           : (match.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6), millis);
    int offset = 0;
    if (match.captured(8) != u"Z") {
        if (number(10) > 23 || number(11) > 59) {
            return std::nullopt;
        }
        offset = (number(10) * 3600 + number(11) * 60) * (match.captured(9) == u"-" ? -1 : 1);
    }
    // The pattern checks only digits, so a date such as 30 February or an hour of 25 is caught
    // here.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, QTimeZone::fromSecondsAheadOfUtc(offset)).toUTC();
}

} // namespace corvela
