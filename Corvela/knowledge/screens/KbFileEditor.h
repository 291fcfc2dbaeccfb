#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The editor of one knowledge-base file as plain Markdown: the text as typed beside the text
// last loaded or saved, the footer's status, saving through the controller (which indexes the
// file again) and the question before unsaved text is dropped. A file that changed on disk
// since it was loaded is not written over silently: the first save says so and keeps the
// edits, a second save writes them. The host sets the engine and the file, then calls load()
// each time the editor is shown. Main thread only.
class KbFileEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileChanged)
    Q_PROPERTY(QString fileProject READ fileProject WRITE setFileProject NOTIFY fileChanged)
    Q_PROPERTY(QString recordText READ recordText WRITE setRecordText NOTIFY textChanged)
    Q_PROPERTY(bool unsaved READ unsaved NOTIFY textChanged)
    // The header's title block: the file's name, and its project with its chunks.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY fileChanged)
    // The footer: its text and its kind ("notice", "error", "unsaved" or "hint").
    Q_PROPERTY(QString footerText READ footerText NOTIFY footerChanged)
    Q_PROPERTY(QString footerKind READ footerKind NOTIFY footerChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY textChanged)
    Q_PROPERTY(bool confirmDiscard READ confirmDiscard NOTIFY confirmDiscardChanged)

public:
    explicit KbFileEditor(QObject* parent = nullptr);
    ~KbFileEditor() override;

    Engine* engine() const;
    void setEngine(Engine* engine);
    QString fileName() const { return fileName_; }
    void setFileName(const QString& name);
    QString fileProject() const { return fileProject_; }
    void setFileProject(const QString& project);
    QString recordText() const { return recordText_; }
    void setRecordText(const QString& text);
    const QString& savedRecord() const { return savedRecord_; }
    bool unsaved() const { return recordText_ != savedRecord_; }
    QString subtitle() const;
    QString footerText() const;
    QString footerKind() const;
    bool canSave() const { return unsaved(); }
    bool confirmDiscard() const { return confirmDiscard_; }
    const std::optional<QString>& error() const { return error_; }

    // The file's place under the knowledge base's root; none for a name that leads out of
    // its project.
    std::optional<QString> location() const;

    Q_INVOKABLE QString text(const QString& bilingual, const QString& uiLang) const;

    // Reads the file (the empty text when it cannot be read) as the text shown and saved.
    Q_INVOKABLE void load();
    // Writes unsaved text and closes (closed()); a failure keeps the editor open with its text.
    Q_INVOKABLE void save();
    // Closes at once without unsaved text, else asks first (confirmDiscard).
    Q_INVOKABLE void cancel();
    // The question's answers.
    Q_INVOKABLE void discard();
    Q_INVOKABLE void keepEditing();
    // Shows the file's folder in the desktop's file manager.
    Q_INVOKABLE void reveal();

signals:
    void engineChanged();
    void fileChanged();
    void textChanged();
    void footerChanged();
    void confirmDiscardChanged();
    // The editor is done: the host closes its sheet.
    void closed();

private:
    std::optional<QString> readDisk() const;
    void setError(std::optional<QString> error);

    QPointer<Engine> engine_;
    QString fileName_;
    QString fileProject_;
    QString recordText_;
    QString savedRecord_;
    // What the file on disk held at the last load or save (none: it could not be read).
    std::optional<QString> diskText_;
    std::optional<QString> error_;
    bool confirmDiscard_ = false;
};

} // namespace corvela
