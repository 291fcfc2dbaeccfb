/*
 * Runs one release download as a coroutine: start() fetches the whole body into memory, writes it
 * to a ".part" file, hashes that file and renames it to its final name. phase_ is both the state
 * that listeners see and the lock that turns away a second start() while one is in progress. Once
 * the reply is in, each way out goes through end(), except when the object was destroyed during
 * the wait.
 */
#include "shell/DirectUpdater.h"

#include "languages/L10n.h"
#include "recognition/ModelStore.h"
#include "settings/AppLog.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

#include <QCoro/QCoroSignal>

namespace corvela {

DirectUpdater::DirectUpdater(std::shared_ptr<QNetworkAccessManager> network, QString downloadFolder,
                             std::function<void(const QString& path)> reveal, QObject* parent)
    : QObject(parent), network_(std::move(network)), downloadFolder_(std::move(downloadFolder)),
      reveal_(std::move(reveal)) {}

void DirectUpdater::end(Phase phase, QString message) {
    // Both fields are set before the signal, so a slot that reads phase() and message() sees the
    // new state. The default empty message clears the text of an earlier failure.
    phase_ = phase;
    message_ = std::move(message);
    emit phaseChanged();
}

QCoro::Task<> DirectUpdater::start(AppUpdate update, QUrl url) {
    if (phase_ == Phase::downloading) {
        co_return;
    }
    // The object can be destroyed while the coroutine waits, so its members may be touched again
    // only after this pointer is checked.
    QPointer<DirectUpdater> self = this;
    phase_ = Phase::downloading;
    emit phaseChanged();
    appLog(QStringLiteral("I"), QStringLiteral("[update] downloading ") + update.label());

    QNetworkRequest request(url);
    // A redirect to another scheme, host or port makes the request fail instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    QPointer<QNetworkReply> reply = network_->get(request);
    // finished is emitted once, so waiting for it on a reply that has already finished would never
    // resume.
    if (!reply->isFinished()) {
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    }
    if (!self) {
        co_return;
    }
    // An empty 204 answer carries no network error either, so the status must be exactly 200.
    const bool fetched = reply && reply->error() == QNetworkReply::NoError &&
                         reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    const QString error = reply ? reply->errorString() : QString();
    const QByteArray body = fetched ? reply->readAll() : QByteArray();
    if (reply) {
        reply->deleteLater();
    }
    if (!fetched) {
        appLog(QStringLiteral("W"), QStringLiteral("[update] the download failed: ") + error);
        end(Phase::failed, L10n::text(QStringLiteral("下载失败，稍后再试，或从下载页安装 / The "
                                                     "download failed. Try again later or install "
                                                     "it from the download page")));
        co_return;
    }
    QDir().mkpath(downloadFolder_);
    const QString path = downloadFolder_ + QLatin1Char('/') + update.file;
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.flush()) {
        file.close();
        QFile::remove(partial);
        end(Phase::failed, file.errorString());
        co_return;
    }
    file.close();
    // Only a file with the digest the feed named is kept and offered.
    const auto digest = ModelStore::sha256Hex(partial);
    if (!digest || *digest != update.sha256) {
        QFile::remove(partial);
        appLog(QStringLiteral("W"), QStringLiteral("[update] ") + update.file +
                                        QStringLiteral(" does not match its SHA-256; deleted"));
        end(Phase::failed,
            L10n::text(QStringLiteral("下载的文件校验不符，已删除 / The download "
                                      "did not match its checksum and was deleted")));
        co_return;
    }
    // QFile::rename does not overwrite, so a file left by an earlier download under the same name
    // has to go first.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        end(Phase::failed, QStringLiteral("cannot write ") + path);
        co_return;
    }
    downloaded_ = path;
    appLog(QStringLiteral("I"), QStringLiteral("[update] ") + update.label() +
                                    QStringLiteral(" downloaded and verified: ") + path);
    if (reveal_) {
        reveal_(path);
    }
    end(Phase::idle);
}

} // namespace corvela
