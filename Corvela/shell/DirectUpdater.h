#pragma once

#include "shell/update/AppUpdate.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace corvela {

// Fetches a release the update checker found and hands it to the user: the file is
// downloaded from the feed's own host into the downloads folder, kept only when its SHA-256
// is the one the feed named, and shown to the user to install. It is never run. Main thread
// only.
class DirectUpdater : public QObject {
    Q_OBJECT

public:
    enum class Phase { failed, idle, downloading };

    // `reveal` shows the verified file to the user (the file manager).
    DirectUpdater(std::shared_ptr<QNetworkAccessManager> network, QString downloadFolder,
                  std::function<void(const QString& path)> reveal, QObject* parent = nullptr);

    Phase phase() const { return phase_; }
    // The failure's text while failed.
    const QString& message() const { return message_; }
    // The verified file of the last successful run.
    const QString& downloaded() const { return downloaded_; }

    // Downloads `update`'s file from `url` (the checker's download address); nothing while
    // a download runs. Ends idle with the file shown, or failed with the reason.
    QCoro::Task<> start(AppUpdate update, QUrl url);

signals:
    void phaseChanged();

private:
    void end(Phase phase, QString message = {});

    std::shared_ptr<QNetworkAccessManager> network_;
    QString downloadFolder_;
    std::function<void(const QString&)> reveal_;
    Phase phase_ = Phase::idle;
    QString message_;
    QString downloaded_;
};

} // namespace corvela
