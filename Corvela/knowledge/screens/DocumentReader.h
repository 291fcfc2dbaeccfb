#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The reader of one knowledge-base document: its title and the subfolders it lies in, the
// Edit button's texts, and whether the editor sheet is shown. Every time the sheet goes away,
// saved or cancelled, the page's version rises so that the page is built again from the file
// on disk. Neither reads nor writes the file itself. Main thread only.
class DocumentReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY fileChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fileChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY fileChanged)
    Q_PROPERTY(QString editText READ editText NOTIFY textsChanged)
    Q_PROPERTY(QString editHelp READ editHelp NOTIFY textsChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(int version READ version NOTIFY versionChanged)

public:
    explicit DocumentReader(QObject* parent = nullptr);
    ~DocumentReader() override;

    Engine* engine() const;
    void setEngine(Engine* engine);
    QString project() const { return project_; }
    void setProject(const QString& project);
    QString name() const { return name_; }
    void setName(const QString& name);
    QString title() const;
    QString subtitle() const;
    QString editText() const;
    QString editHelp() const;
    bool editing() const { return editing_; }
    int version() const { return version_; }

    // The Edit button: the editor sheet shows.
    Q_INVOKABLE void edit();
    // The sheet went away, however it was closed.
    Q_INVOKABLE void editorClosed();

signals:
    void engineChanged();
    void fileChanged();
    void textsChanged();
    void editingChanged();
    void versionChanged();

private:
    QPointer<Engine> engine_;
    QString project_;
    QString name_;
    bool editing_ = false;
    int version_ = 0;
};

} // namespace corvela
