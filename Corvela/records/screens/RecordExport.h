#pragma once

#include "async/MainTask.h"
#include "languages/Wording.h"
#include "records/screens/RecordSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <expected>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The export menu of a record: its formats written to a private folder and then saved where
// the user chooses, the kept recording saved likewise, the whole meeting packed and offered
// to the desktop (shown in the file manager, attached to a mail draft, copied, saved), and the
// transcript or the Markdown copied. The menu reads the record from its source each time it
// opens and again at each pick. A failed write, pack or save is shown in the failure alert.
// Main thread only.
class RecordExport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(corvela::RecordSource* source READ source WRITE setSource NOTIFY sourceChanged)
    // The record's file in its project, when the caller knows it: it offers the sharing and
    // the recording.
    Q_PROPERTY(QString fileProject READ fileProject WRITE setFileProject NOTIFY fileChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileChanged)
    // What the menu offers, as of its last opening (refresh()).
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY menuChanged)
    Q_PROPERTY(bool timed READ timed NOTIFY menuChanged)
    Q_PROPERTY(bool hasLines READ hasLines NOTIFY menuChanged)
    Q_PROPERTY(bool offersShare READ offersShare NOTIFY menuChanged)
    Q_PROPERTY(bool offersRecording READ offersRecording NOTIFY menuChanged)
    Q_PROPERTY(QStringList formatTitles READ formatTitles NOTIFY textsChanged)
    // The last failure, worded by the view; empty while the alert is not shown.
    Q_PROPERTY(corvela::Wording error READ error NOTIFY errorChanged)
    // The file waiting for the save panel, and its name there.
    Q_PROPERTY(QString pendingName READ pendingName NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingFilter READ pendingFilter NOTIFY pendingChanged)
    Q_PROPERTY(bool packing READ packing NOTIFY packingChanged)

public:
    explicit RecordExport(QObject* parent = nullptr);
    ~RecordExport() override;

    Engine* engine() const;
    void setEngine(Engine* engine);
    RecordSource* source() const { return source_; }
    void setSource(RecordSource* source);
    QString fileProject() const { return fileProject_; }
    void setFileProject(const QString& project);
    QString fileName() const { return fileName_; }
    void setFileName(const QString& name);

    bool hasRecord() const { return hasRecord_; }
    bool timed() const { return timed_; }
    bool hasLines() const { return hasLines_; }
    bool offersShare() const;
    bool offersRecording() const { return offersRecording_; }
    QStringList formatTitles() const;
    Wording error() const { return error_; }
    QString pendingName() const;
    QString pendingFilter() const { return pendingFilter_; }
    bool packing() const { return pack_.running(); }

    // The menu opens: the record is read once for what it offers.
    Q_INVOKABLE void refresh();
    // The format item at `index` (the order of the formats): the file is written and waits
    // for the save panel (pendingChanged, then saveRequested()).
    Q_INVOKABLE void exportFormat(int index);
    Q_INVOKABLE bool formatEnabled(int index) const;
    Q_INVOKABLE void copyTranscript();
    Q_INVOKABLE void copyMarkdown();
    // The kept recording waits for the save panel.
    Q_INVOKABLE void saveRecording();
    // The meeting package is made; then shareRequested() offers it.
    Q_INVOKABLE void shareMeeting();
    // The save panel chose `target`: the waiting file is copied there (given the file's
    // extension when the typed name lacks it), over a file of that name. A copy that fails
    // shows its error.
    Q_INVOKABLE void saveTo(const QUrl& target);
    // The share picker's services for the package.
    Q_INVOKABLE void revealShared();
    Q_INVOKABLE void mailShared();
    Q_INVOKABLE void copyShared();
    Q_INVOKABLE void saveShared();
    Q_INVOKABLE void dismissError();

    // A record file's name starts with its start: "2026-03-04 0930 …".
    static bool isRecordFileName(const QString& name);
    // Where a save of `file` to the chosen `target` goes: a panel that allows one type keeps
    // its extension, so a name typed without it ("budget" for an .srt) is given it.
    static QString savedPath(const QString& file, const QString& target);
    // Copies `file` to `target`, replacing what is there once the copy is whole; the error on
    // failure, when `target` is as it was.
    static std::expected<void, Wording> saveCopy(const QString& file, const QString& target);
    // The mail draft carrying `file`.
    static QUrl mailDraft(const QString& file);

signals:
    void engineChanged();
    void sourceChanged();
    void fileChanged();
    void menuChanged();
    void textsChanged();
    void errorChanged();
    void pendingChanged();
    void packingChanged();
    // A finished file waits for the save panel.
    void saveRequested();
    // The meeting package is ready for the share picker.
    void shareRequested();

private:
    static QCoro::Task<> runPack(QPointer<RecordExport> self, QPointer<Engine> engine,
                                 QString project, QString name);
    std::optional<TranscriptRecord> record() const;
    void setError(const Wording& error);
    void requestSave(const QString& file, const QString& contentType);

    QPointer<Engine> engine_;
    QPointer<RecordSource> source_;
    QString fileProject_;
    QString fileName_;
    bool hasRecord_ = false;
    bool timed_ = false;
    bool hasLines_ = false;
    bool offersRecording_ = false;
    Wording error_;
    QString pendingFile_;
    QString pendingFilter_;
    QString sharedFile_;
    MainTask pack_;
};

} // namespace corvela
