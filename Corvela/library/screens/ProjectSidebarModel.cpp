/*
 * Rebuilds the sidebar's rows from the engine's state whenever one of their sources announces a
 * change. The signals connected in the constructor lead to refresh(), which builds the complete
 * list anew and hands it to the base model's keyed replacement. Projects come first, so a row
 * number below projectCount() is also the project's index, which moveProject() and renameProject()
 * rely on. Those two only pass the request to the engine and leave the rows alone; new rows come
 * from refresh().
 */
#include "library/screens/ProjectSidebarModel.h"

#include "languages/L10n.h"
#include "languages/TextTrim.h"
#include "session/Engine.h" // and the parts it owns

#include <QSet>

namespace corvela {

ProjectSidebarModel::ProjectSidebarModel(Engine& engine, QObject* parent)
    : ListModel(parent), engine_(engine) {
    KnowledgeControl& knowledge = engine_.knowledge();
    connect(&knowledge, &KnowledgeControl::kbProjectsChanged, this, &ProjectSidebarModel::refresh);
    connect(&knowledge, &KnowledgeControl::kbFilesChanged, this, &ProjectSidebarModel::refresh);
    connect(&engine_.vocabulary(), &VocabularyControl::globalVocabularyChanged, this,
            &ProjectSidebarModel::refresh);
    connect(&engine_, &Engine::voiceprintTotalChanged, this, &ProjectSidebarModel::refresh);
    connect(&engine_.trashFolder(), &TrashControl::trashChanged, this,
            &ProjectSidebarModel::refresh);
    // A session's start or end alters no row, but both roles ask the engine when read, so views
    // must be told to read them again.
    connect(&engine_, &Engine::eventActiveChanged, this, [this] {
        if (rowCount() > 0) {
            emit dataChanged(index(0), index(rowCount() - 1), {CanDeleteRole, CanRenameRole});
        }
    });
    // The signals report later changes only, so the first rows are built here.
    refresh();
}

int ProjectSidebarModel::projectCount() const {
    return static_cast<int>(engine_.knowledge().kbProjects().size());
}

void ProjectSidebarModel::moveProject(int from, int to) {
    // `to` is a gap between rows, not a row: with 3 projects, `from` runs from 0 to 2 and `to`
    // from 0 to 3.
    if (from < 0 || from >= projectCount() || to < 0 || to > projectCount()) {
        return;
    }
    engine_.moveProjects({from}, to);
}

void ProjectSidebarModel::renameProject(int row, const QString& name) {
    if (row < 0 || row >= projectCount()) {
        return;
    }
    // The range is checked against the engine's list but the name comes from the rows, so both
    // must be in step; refresh() sees to that on kbProjectsChanged.
    engine_.renameProject(rows()[static_cast<std::size_t>(row)].name, trimBlanks(name));
}

QVariant ProjectSidebarModel::roleData(const SidebarRow& row, int role) const {
    using Kind = SidebarRow::Kind;
    const bool project = row.kind == Kind::project;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        switch (row.kind) {
        case Kind::project:
            return row.name;
        case Kind::globalVocabulary:
            return L10n::text(QStringLiteral("全局词表 / Global vocabulary"));
        case Kind::voiceprints:
            return L10n::text(QStringLiteral("声纹 / Voiceprints"));
        case Kind::knowledge:
            return L10n::key(QStringLiteral("kb_title"));
        case Kind::trash:
            return L10n::text(QStringLiteral("最近删除 / Recently deleted"));
        }
        return {};
    case KindRole: {
        // Indexed by the enum's value, so the order must match SidebarRow::Kind: trash is 4 and
        // takes the fifth entry.
        static const char* const kinds[] = {"project", "globalVocabulary", "voiceprints",
                                            "knowledge", "trash"};
        return QString::fromLatin1(kinds[static_cast<int>(row.kind)]);
    }
    case BadgeRole:
        return row.badge;
    case SectionRole:
        return L10n::text(project ? QStringLiteral("项目 / Projects")
                                  : QStringLiteral("资料 / Library"));
    case CanDeleteRole:
        return project && projectCount() > 1 && !engine_.eventActive();
    case CanRenameRole:
        return project && !engine_.eventActive();
    default:
        return {};
    }
}

QHash<int, QByteArray> ProjectSidebarModel::roleNames() const {
    return {{NameRole, "name"},       {KindRole, "kind"},           {BadgeRole, "badge"},
            {SectionRole, "section"}, {CanDeleteRole, "canDelete"}, {CanRenameRole, "canRename"}};
}

void ProjectSidebarModel::retranslate() {
    // On an empty model the last index would be row -1.
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {Qt::DisplayRole, NameRole, SectionRole});
    }
}

QString ProjectSidebarModel::rowKey(const SidebarRow& row) {
    // A project "Work" gives "0\nWork", the voiceprints row "2\n". The badge is left out, so a
    // changed count keeps the row's key, while a renamed project gets a new one.
    return QString::number(static_cast<int>(row.kind)) + u'\n' + row.name;
}

void ProjectSidebarModel::refresh() {
    KnowledgeControl& knowledge = engine_.knowledge();
    std::vector<SidebarRow> next;
    for (const pelnor::KbProject& project : knowledge.kbProjects()) {
        const QString name = QString::fromStdString(project.name);
        next.push_back({.kind = SidebarRow::Kind::project,
                        .name = name,
                        .badge = static_cast<int>(knowledge.meetingRecords(name).size())});
    }
    next.push_back({.kind = SidebarRow::Kind::globalVocabulary,
                    .name = {},
                    .badge = static_cast<int>(engine_.vocabulary().globalVocabulary().size())});
    next.push_back(
        {.kind = SidebarRow::Kind::voiceprints, .name = {}, .badge = engine_.voiceprintTotal()});
    next.push_back({.kind = SidebarRow::Kind::knowledge, .name = {}, .badge = 0});
    next.push_back({.kind = SidebarRow::Kind::trash,
                    .name = {},
                    .badge = static_cast<int>(engine_.trashFolder().trash().size())});
    const int projects = projectCount();
    // Must run before replaceAll(), while rows() still holds the old list; 4 is the number of
    // library rows. With 7 old rows and 4 projects now, 7 - 4 = 3 differs from 4. On the first
    // call 0 - 4 = -4 matches no count, so the signal is sent even without projects.
    const bool countChanged = projects != static_cast<int>(rows().size()) - 4;
    replaceAll(std::move(next), &ProjectSidebarModel::rowKey);
    if (countChanged) {
        emit projectCountChanged();
        // Whether a project may be deleted depends on how many there are.
        if (rowCount() > 0) {
            emit dataChanged(index(0), index(rowCount() - 1), {CanDeleteRole});
        }
    }
}

} // namespace corvela
