#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvela {

class DirectUpdater;
class Engine;
class Settings;
class UpdateChecker;
class UrlOpener;

// What the start and workspace windows show of a published update while no session runs: a
// notice bar for an optional update, and for a required one a cover over the whole window
// (its content disabled) that downloads the release or sends the user to the download page.
// The end and settings windows have no gate, so a session can always be ended and the
// settings changed. Main thread only.
class UpdateGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program")
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
    Q_PROPERTY(bool noticed READ noticed NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString updateText READ updateText NOTIFY changed)
    Q_PROPERTY(QString retryText READ retryText NOTIFY changed)
    Q_PROPERTY(QString downloadPageText READ downloadPageText NOTIFY changed)

public:
    UpdateGate(Engine& engine, UpdateChecker& checker, DirectUpdater& updater,
               QObject* parent = nullptr);

    bool blocked() const;
    bool noticed() const;
    QString noticeText() const;
    QString title() const;
    QString body() const;
    QString notes() const;
    QString actionText() const;
    bool downloading() const;
    QString progressText() const;
    QString failure() const;
    QString updateText() const { return text("更新 / Update"); }
    QString retryText() const { return text("重试 / Try again"); }
    QString downloadPageText() const { return text("打开下载页 / Open the download page"); }

    // Downloads the update; nothing while a download runs.
    Q_INVOKABLE void install();
    // The required update's button came into view: the first time for each update it starts
    // the download by itself ("updateStartedUnasked" keeps the label).
    Q_INVOKABLE void installButtonShown();
    Q_INVOKABLE void openDownloadPage();

signals:
    void changed();

private:
    static QString text(const char* zhEn);

    Engine& engine_;
    UpdateChecker& checker_;
    DirectUpdater& updater_;
};

} // namespace corvela
