/*
 * Asks the feed's host for a newer release and keeps the answer in update_. check() fetches two
 * JSON files in turn: versions.json says whether updating is required, latest.json describes the
 * release. The release is then compared with the running version and build and with the system's
 * version, and its notes are picked for the interface language. updateChanged() goes out when the
 * answer differs from the last one. checkIfDue() is the throttled way in, and checking_ keeps two
 * checks from overlapping.
 */
#include "shell/update/UpdateChecker.h"

#include "languages/L10n.h"
#include "languages/TextTrim.h"
#include "settings/AppLog.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSysInfo>

#include <QCoro/QCoroSignal>

namespace corvela {
namespace {

// A decimal integer, optional sign, digits only, 64 bits.
std::optional<long long> readInteger(const QString& text) {
    bool ok = false;
    if (text.isEmpty()) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // isDigit() also takes digits of other scripts, hence the bound of 128. A sign passes at
        // the first place only: "-5" is read, "5-" is not.
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'+' || c == u'-'))) {
            return std::nullopt;
        }
    }
    const long long value = text.toLongLong(&ok);
    // A lone sign or a number beyond 64 bits passes the loop and is refused here.
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

// The release files a Linux download can be: a package or an archive of the program.
bool isReleaseFileName(const QString& file) {
    // downloadUrl() appends the name to a fixed folder, and a slash or ".." would change that
    // folder.
    if (file.isEmpty() || file.contains(u'/') || file.contains(QStringLiteral(".."))) {
        return false;
    }
    for (const char* ending : {".deb", ".AppImage", ".tar.gz", ".tar.xz"}) {
        if (file.endsWith(QString::fromLatin1(ending))) {
            return true;
        }
    }
    return false;
}

// From interface language codes to the keys used in the feed's notes. localizedNotes() looks up a
// code that is absent here as it stands.
const QHash<QString, QString>& notesKeys() {
    static const QHash<QString, QString> keys{
        {"zh", "zh-Hans"}, {"zh-Hant", "zh-Hant"}, {"zh-HK", "zh-Hant"},
        {"en", "en-US"},   {"de", "de-DE"},        {"fr", "fr-FR"},
        {"es", "es-ES"},   {"pt", "pt-BR"},        {"nl", "nl-NL"},
    };
    return keys;
}

} // namespace

UpdateChecker::UpdateChecker(QUrl feed, QString runningVersion, QString runningBuild,
                             std::shared_ptr<QNetworkAccessManager> network,
                             std::shared_ptr<pelnor::Clock> clock, QObject* parent)
    : QObject(parent), feed_(std::move(feed)), runningVersion_(std::move(runningVersion)),
      runningBuild_(std::move(runningBuild)), network_(std::move(network)),
      clock_(std::move(clock)) {}

// Accepts https with any host, but http only for this machine: "localhost" or a literal loopback
// address such as 127.0.0.1. Any other host name does not parse as an address and so is not
// loopback.
bool UpdateChecker::isSafeFeed(const QUrl& feed) {
    if (!feed.isValid() || feed.host().isEmpty()) {
        return false;
    }
    if (feed.scheme() == u"https") {
        return true;
    }
    const QHostAddress address(feed.host());
    return feed.scheme() == u"http" && (feed.host() == u"localhost" || address.isLoopback());
}

QUrl UpdateChecker::downloadUrl(const QString& file) const {
    QUrl url = feed_;
    url.setPath(QStringLiteral("/corvela/downloads/") + file);
    return url;
}

void UpdateChecker::checkIfDue() {
    if (checking_) {
        return;
    }
    const auto now = clock_->monotonic();
    // lastCheck_ is set when a check starts, so a failed check also waits out the interval, and
    // one exactly kCadence later is still skipped. The first call finds no time and goes ahead.
    if (lastCheck_ && now - *lastCheck_ <= kCadence) {
        return;
    }
    // A QCoro task starts at once and runs on after its handle is dropped.
    std::ignore = check();
}

// Answers the body of a reply with status 200, otherwise nothing. After the wait it touches the
// reply but no member, because the checker may be gone by then.
QCoro::Task<std::optional<QByteArray>> UpdateChecker::fetchFeed(QUrl url) {
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kFetchTimeout).count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // A redirect may not lead to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    QPointer<QNetworkReply> reply = network_->get(request);
    // A reply that has already finished would not emit the signal again, and the wait would not
    // end.
    if (!reply->isFinished()) {
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    }
    std::optional<QByteArray> body;
    if (reply && reply->error() == QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
        body = reply->readAll();
    }
    if (reply) {
        // The coroutine may be resumed from the reply's own signal, so the reply is deleted later,
        // from the event loop.
        reply->deleteLater();
    }
    co_return body;
}

QCoro::Task<> UpdateChecker::check() {
    if (checking_ || disabled_) {
        co_return;
    }
    // The checker can be destroyed during either fetch. Each wait is therefore followed by a test
    // of self before a member is used; a new co_await needs the same.
    QPointer<UpdateChecker> self = this;
    checking_ = true;
    lastCheck_ = clock_->monotonic();
    std::optional<AppUpdate> result;
    if (isSafeFeed(feed_)) {
        QUrl versionsUrl = feed_;
        versionsUrl.setPath(QStringLiteral("/corvela/versions.json"));
        const Versions versions = parseVersionsFeed(co_await fetchFeed(versionsUrl));
        if (!self) {
            co_return;
        }
        QUrl latestUrl = feed_;
        latestUrl.setPath(QStringLiteral("/corvela/downloads/latest.json"));
        const std::optional<QByteArray> latest = co_await fetchFeed(latestUrl);
        if (!self) {
            co_return;
        }
        const std::optional<Direct> direct = latest ? parseDirectRelease(*latest) : std::nullopt;
        // An empty minimum asks for nothing, and a system exactly at the minimum passes: 24.04 is
        // refused on 22.04 but taken on 24.04.
        if (direct &&
            isNewerRelease(direct->version, direct->build, runningVersion_, runningBuild_) &&
            (direct->minimumSystem.isEmpty() ||
             !isNewer(direct->minimumSystem, QSysInfo::productVersion()))) {
            result = AppUpdate{
                .version = direct->version,
                .build = direct->build,
                .file = direct->file,
                .sha256 = direct->sha256,
                .required = versions.enforce,
                .notes = localizedNotes(direct->notes, L10n::lang()),
            };
        }
    }
    // The same release found again is neither logged nor announced. A failed fetch of latest.json
    // leaves result empty, which withdraws an update found earlier.
    if (result != update_) {
        update_ = result;
        if (update_) {
            appLog(QStringLiteral("I"),
                   QStringLiteral("[update] ") + update_->label() +
                       QStringLiteral(" is available (running ") + runningVersion_ +
                       QStringLiteral(" (") + runningBuild_ +
                       QStringLiteral("), channel direct, required ") +
                       (update_->required ? QStringLiteral("true") : QStringLiteral("false")) +
                       QStringLiteral(")"));
        }
        emit updateChanged();
    }
    // Cleared after the signal, so a slot that calls check() from updateChanged returns at once.
    checking_ = false;
}

UpdateChecker::Versions UpdateChecker::parseVersionsFeed(const std::optional<QByteArray>& body) {
    Versions versions;
    if (!body) {
        return versions;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*body);
    if (!document.isObject()) {
        return versions;
    }
    const QJsonObject object = document.object();
    // Only a JSON boolean counts; the string "true" leaves the default.
    if (object.value(QStringLiteral("enforce")).isBool()) {
        versions.enforce = object.value(QStringLiteral("enforce")).toBool();
    }
    return versions;
}

std::optional<UpdateChecker::Direct> UpdateChecker::parseDirectRelease(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // All four must be strings, so a build written as the number 210 refuses the whole release. An
    // empty build is allowed.
    for (const char* key : {"version", "build", "file", "sha256"}) {
        if (!object.value(QString::fromLatin1(key)).isString()) {
            return std::nullopt;
        }
    }
    Direct direct;
    direct.version = object.value(QStringLiteral("version")).toString();
    direct.build = object.value(QStringLiteral("build")).toString();
    direct.file = object.value(QStringLiteral("file")).toString();
    direct.sha256 = object.value(QStringLiteral("sha256")).toString().toLower();
    if (direct.version.isEmpty() || !isReleaseFileName(direct.file) || direct.sha256.size() != 64) {
        return std::nullopt;
    }
    if (object.value(QStringLiteral("minimumSystemVersion")).isString()) {
        direct.minimumSystem = object.value(QStringLiteral("minimumSystemVersion")).toString();
    }
    const QJsonObject notes = object.value(QStringLiteral("notes")).toObject();
    for (auto it = notes.begin(); it != notes.end(); ++it) {
        // One note that is not a string drops all the notes, but the release itself stays valid.
        if (!it.value().isString()) {
            direct.notes.clear();
            break;
        }
        direct.notes.insert(it.key(), it.value().toString());
    }
    return direct;
}

std::vector<long long> UpdateChecker::versionParts(const QString& version) {
    std::vector<long long> parts;
    // Empty pieces are skipped and unreadable ones count as 0: "1..2" gives 1, 2 and "1.4b.2"
    // gives 1, 0, 2.
    for (const QString& piece : version.split(u'.', Qt::SkipEmptyParts)) {
        parts.push_back(readInteger(trimSpacesAndTabs(piece)).value_or(0));
    }
    return parts;
}

bool UpdateChecker::isNewer(const QString& a, const QString& b) {
    const std::vector<long long> left = versionParts(a);
    const std::vector<long long> right = versionParts(b);
    // Parts compare as numbers, with zeros for missing ones: 1.10 is newer than 1.9, and 1.4
    // equals 1.4.0.
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const long long x = i < left.size() ? left[i] : 0;
        const long long y = i < right.size() ? right[i] : 0;
        if (x != y) {
            return x > y;
        }
    }
    return false;
}

// The build matters only between equal versions: with 1.4 (210) running, 1.4 (211) is newer and
// 1.3 (500) is not. If either build is unreadable, equal versions give no update.
bool UpdateChecker::isNewerRelease(const QString& version, const QString& build,
                                   const QString& runningVersion, const QString& runningBuild) {
    if (isNewer(version, runningVersion)) {
        return true;
    }
    if (isNewer(runningVersion, version)) {
        return false;
    }
    const std::optional<long long> b = readInteger(build);
    const std::optional<long long> rb = readInteger(runningBuild);
    if (build.isEmpty() || !b || !rb) {
        return false;
    }
    return *rb < *b;
}

std::optional<QString> UpdateChecker::localizedNotes(const QHash<QString, QString>& notes,
                                                     const QString& uiLang) {
    const QString base = uiLang.section(u'-', 0, 0);
    QStringList candidates;
    // Mapped keys come first, then the codes themselves, then English. "zh-HK" tries zh-Hant,
    // zh-Hans, zh-HK, zh, en-US; "de-AT" has no entry of its own and begins with de-DE.
    for (const QString& code : {uiLang, base}) {
        if (notesKeys().contains(code)) {
            candidates << notesKeys().value(code);
        }
    }
    candidates << uiLang << base << QStringLiteral("en-US");
    for (const QString& key : candidates) {
        const QString text = notes.value(key);
        // A blank note counts as missing, so the next candidate is tried.
        if (!text.trimmed().isEmpty()) {
            return text;
        }
    }
    return std::nullopt;
}

} // namespace corvela
