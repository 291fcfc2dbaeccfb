#pragma once

#include "async/MainTask.h"
#include "knowledge/screens/FolderRowsModel.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The linked folders of one project as expandable rows: each folder's document count or the
// work running on it, its documents (the index first), and its menu: bring it up to date from
// the original folder (asking for the folder again when that cannot be reached), write the
// index again, delete it after a confirmation. The rows follow the controller's file list.
// Main thread only.
class DocumentFolderRows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(corvela::FolderRowsModel* folders READ folders CONSTANT)
    // Any folder work runs or a session runs: the menus are disabled.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool aiAvailable READ aiAvailable NOTIFY busyChanged)
    Q_PROPERTY(QString confirmDelete READ confirmDelete NOTIFY confirmDeleteChanged)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY confirmDeleteChanged)
    Q_PROPERTY(QString repick READ repick NOTIFY repickChanged)

public:
    explicit DocumentFolderRows(QObject* parent = nullptr);
    ~DocumentFolderRows() override;

    Engine* engine() const;
    void setEngine(Engine* engine);
    QString project() const { return project_; }
    void setProject(const QString& project);
    FolderRowsModel* folders() const { return folders_.get(); }
    bool busy() const;
    bool aiAvailable() const;
    QString confirmDelete() const { return confirmDelete_.value_or(QString()); }
    QString deleteTitle() const;
    QString repick() const { return repick_.value_or(QString()); }

    Q_INVOKABLE QString text(const QString& bilingual, const QString& uiLang) const;

    Q_INVOKABLE void toggle(const QString& folder);
    Q_INVOKABLE void update(const QString& folder);
    Q_INVOKABLE void writeIndexAgain(const QString& folder);
    Q_INVOKABLE void beginDelete(const QString& folder);
    Q_INVOKABLE void commitDelete();
    Q_INVOKABLE void cancelDelete();
    // The folder picker of a folder that could not be reached: a pick, or cancel.
    Q_INVOKABLE void picked(const QUrl& folder);
    Q_INVOKABLE void cancelPick();

    // The title of a document's row: the index's fixed title, else the last component of its
    // path inside the folder without its extension.
    static QString documentTitle(const QString& relative);

signals:
    void engineChanged();
    void projectChanged();
    void busyChanged();
    void confirmDeleteChanged();
    void repickChanged();

private:
    void refresh();
    static QCoro::Task<> runUpdate(QPointer<DocumentFolderRows> self, QPointer<Engine> engine,
                                   QString project, QString folder);
    static QCoro::Task<> runSync(QPointer<Engine> engine, QString path, QString project,
                                 QString name);

    QPointer<Engine> engine_;
    QString project_;
    std::unique_ptr<FolderRowsModel> folders_;
    QSet<QString> expanded_;
    std::optional<QString> confirmDelete_;
    std::optional<QString> repick_;
    std::vector<MainTask> tasks_;
};

} // namespace corvela
