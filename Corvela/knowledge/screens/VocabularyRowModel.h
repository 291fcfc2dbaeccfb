#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The start screen's one-line summary of the vocabularies for one project: the global count
// and the project's, "…" while the project's file is still being counted, and the badge of
// its AI suggestions when it has any. It keeps no state of its own: the texts are asked of
// the controller again whenever its counts or the interface language change. Main thread
// only.
class VocabularyRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString counts READ counts NOTIFY changed)
    // Empty without suggestions.
    Q_PROPERTY(QString badge READ badge NOTIFY changed)

public:
    explicit VocabularyRowModel(QObject* parent = nullptr);
    ~VocabularyRowModel() override;

    Engine* engine() const;
    void setEngine(Engine* engine);
    QString project() const { return project_; }
    void setProject(const QString& project);
    QString title() const;
    QString counts() const;
    QString badge() const;

signals:
    void engineChanged();
    void changed();

private:
    QPointer<Engine> engine_;
    QString project_;
};

} // namespace corvela
