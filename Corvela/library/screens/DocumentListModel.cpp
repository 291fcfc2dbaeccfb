/*
 * Keeps a list of one project's documents in step with the knowledge base, with a flag for files
 * in linked folders. Both a change of project and the kbFilesChanged signal end in refresh, which
 * works out rows and flag anew from the whole listing.
 */
#include "library/screens/DocumentListModel.h"

#include "library/RecordList.h"
#include "session/Engine.h" // and the parts it owns

#include <algorithm>

namespace corvela {

DocumentListModel::DocumentListModel(KnowledgeControl& knowledge, QObject* parent)
    : ListModel(parent), knowledge_(knowledge) {
    connect(&knowledge_, &KnowledgeControl::kbFilesChanged, this, &DocumentListModel::refresh);
}

void DocumentListModel::setProject(const QString& project) {
    if (project == project_) {
        return;
    }
    project_ = project;
    // Another project's rows share nothing with the old ones, so they are swapped whole. The
    // refresh after it is still needed for the folder flag.
    reset(RecordList::documents(knowledge_.kbFiles(), project_));
    refresh();
}

void DocumentListModel::refresh() {
    const std::vector<pelnor::KbFile>& files = knowledge_.kbFiles();
    // The name alone is enough as a key, because the rows belong to a single project.
    replaceAll(RecordList::documents(files, project_),
               [](const pelnor::KbFile& file) { return QString::fromStdString(file.name); });
    const std::string project = project_.toStdString();
    // Searches the full listing, since documents() has already left out names with a folder part.
    const bool folders = std::ranges::any_of(files, [&](const pelnor::KbFile& file) {
        return file.project == project &&
               RecordList::hasFolderPart(QString::fromStdString(file.name));
    });
    if (folders != hasFolders_) {
        // Stored before the signal, so a handler reads the new value.
        hasFolders_ = folders;
        emit hasFoldersChanged();
    }
}

QVariant DocumentListModel::roleData(const pelnor::KbFile& file, int role) const {
    const QString name = QString::fromStdString(file.name);
    switch (role) {
    case FileNameRole:
        return name;
    case Qt::DisplayRole:
    case TitleRole:
        return RecordList::recordTitle(name);
    case MarkdownRole:
        return name.endsWith(u".md", Qt::CaseInsensitive);
    case ObjectNameRole:
        return QStringLiteral("document-") + name;
    default:
        return {};
    }
}

QHash<int, QByteArray> DocumentListModel::roleNames() const {
    return {{FileNameRole, "fileName"},
            {TitleRole, "title"},
            {MarkdownRole, "markdown"},
            {ObjectNameRole, "rowName"}};
}

} // namespace corvela
