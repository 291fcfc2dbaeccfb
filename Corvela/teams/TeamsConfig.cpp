#include "teams/TeamsConfig.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvela {
namespace {

const QString kGuid =
    QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");

bool containsAny(const QString& text, std::initializer_list<const char16_t*> words) {
    for (const char16_t* word : words) {
        if (text.contains(QString::fromUtf16(word))) {
            return true;
        }
    }
    return false;
}

} // namespace

bool TeamsConfig::isGuid(const QString& text) {
    static const QRegularExpression anchored(QStringLiteral("^") + kGuid + QStringLiteral("$"));
    return anchored.match(text).hasMatch();
}

namespace {

using Ids = std::pair<std::optional<QString>, std::optional<QString>>;

// The IDs of `text` by the labels before the matches of `ids`; a match of its second group
// on (a domain name) counts only as a labelled tenant and is otherwise passed over.
Ids splitBy(const QString& text, const QRegularExpression& ids) {
    std::optional<QString> client;
    std::optional<QString> tenant;
    QStringList unlabelled;
    qsizetype previousEnd = 0;
    auto matches = ids.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString label = text.mid(previousEnd, match.capturedStart() - previousEnd).toLower();
        const QString id = match.captured().toLower();
        const bool domain = match.capturedLength(2) > 0;
        previousEnd = match.capturedEnd();
        if (containsAny(label, {u"tenant", u"directory", u"租户", u"目录"})) {
            if (!tenant) {
                tenant = id;
            }
        } else if (domain) {
            continue;
        } else if (containsAny(label, {u"client", u"application", u"客户端", u"应用程序"})) {
            if (!client) {
                client = id;
            }
        } else if (!containsAny(label, {u"object", u"对象"})) {
            unlabelled.append(id);
        }
    }
    if (client || tenant) {
        if (unlabelled.size() == 1) {
            if (!client) {
                client = unlabelled.front();
            } else if (!tenant) {
                tenant = unlabelled.front();
            }
        }
        return {client, tenant};
    }
    if (unlabelled.size() == 2) {
        return {unlabelled[0], unlabelled[1]};
    }
    return {std::nullopt, std::nullopt};
}

} // namespace

std::pair<std::optional<QString>, std::optional<QString>> TeamsConfig::split(const QString& text) {
    static const QRegularExpression guids(QStringLiteral("(") + kGuid + QStringLiteral(")"));
    // A tenant may also be given by its domain name, as the share text gives it ("Tenant ID
    // contoso.onmicrosoft.com"): looked for only when no GUID was labelled the tenant's.
    static const QRegularExpression guidsAndDomains(
        QStringLiteral("(") + kGuid +
            QStringLiteral(")|((?<![a-z0-9.-])[a-z0-9]([a-z0-9-]*[a-z0-9])?"
                           "(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+(?![a-z0-9-]))"),
        QRegularExpression::CaseInsensitiveOption);
    Ids found = splitBy(text, guids);
    if (!found.second) {
        if (Ids withDomain = splitBy(text, guidsAndDomains); withDomain.second) {
            found = std::move(withDomain);
        }
    }
    return found;
}

} // namespace corvela
