#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// One Markdown file of the knowledge base shown read-only: read whole when the page is given
// a file and again whenever it is given another (the last read wins); a missing, unreadable
// or not UTF-8 file shows as empty, without a message. The page does not watch the file.
// Links: the controller's time links go to the controller, web and mail links to the desktop,
// anything else is not followed. The controller must outlive the page. Main thread only.
class DocumentPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY fileChanged REQUIRED)
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY fileChanged REQUIRED)
    // The file's name inside the project's folder; it may name a subfolder ("notes/a.md").
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fileChanged REQUIRED)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit DocumentPageModel(QObject* parent = nullptr);

    Engine* engine() const;
    void setEngine(Engine* engine);
    QString project() const { return project_; }
    void setProject(const QString& project);
    QString name() const { return name_; }
    void setName(const QString& name);
    QString text() const { return text_; }

    Q_INVOKABLE void openLink(const QString& link);

    // The file's text as UTF-8; empty when it cannot be read or is not UTF-8.
    static QString readUtf8(const QString& path);

signals:
    void fileChanged();
    void textChanged();

private:
    void load();

    QPointer<Engine> engine_;
    QString project_;
    QString name_;
    QString text_;
};

} // namespace corvela
