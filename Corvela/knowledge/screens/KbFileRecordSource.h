#pragma once

#include "records/screens/RecordSource.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// A knowledge-base file as the record an export menu exports: read from disk each time the
// menu asks, none for a name that leads out of its project. Main thread only.
class KbFileRecordSource : public RecordSource {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString fileProject READ fileProject WRITE setFileProject NOTIFY fileChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileChanged)

public:
    explicit KbFileRecordSource(QObject* parent = nullptr);
    ~KbFileRecordSource() override;

    Engine* engine() const;
    void setEngine(Engine* engine);
    QString fileProject() const { return fileProject_; }
    void setFileProject(const QString& project);
    QString fileName() const { return fileName_; }
    void setFileName(const QString& name);

    [[nodiscard]] std::optional<TranscriptRecord> exportedRecord() const override;

signals:
    void engineChanged();
    void fileChanged();

private:
    QPointer<Engine> engine_;
    QString fileProject_;
    QString fileName_;
};

} // namespace corvela
