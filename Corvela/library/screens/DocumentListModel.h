#pragma once

#include "binding/ListModel.h"
#include "kb/KbFile.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvela {

class KnowledgeControl;

// The documents of one project's page: its top-level files that are no meeting record, the
// vocabulary file left out, by name. `hasFolders` tells that the project has files in linked
// folders, which make the documents section stand without a document of its own. Follows
// the knowledge base's listing row by row. Main thread only.
class DocumentListModel : public CORVELA_LIST_MODEL(pelnor::KbFile) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(bool hasFolders READ hasFolders NOTIFY hasFoldersChanged)

public:
    enum Role {
        FileNameRole = Qt::UserRole + 1,
        TitleRole,      // the name less ".md" or ".txt" and a leading stamp
        MarkdownRole,   // the name ends in ".md", any case
        ObjectNameRole, // "document-" + the file name
    };

    explicit DocumentListModel(KnowledgeControl& knowledge, QObject* parent = nullptr);

    QString project() const { return project_; }
    void setProject(const QString& project);
    bool hasFolders() const { return hasFolders_; }

    QHash<int, QByteArray> roleNames() const override;

signals:
    void hasFoldersChanged();

protected:
    QVariant roleData(const pelnor::KbFile& file, int role) const override;

private:
    void refresh();

    KnowledgeControl& knowledge_;
    QString project_;
    bool hasFolders_ = false;
};

} // namespace corvela
