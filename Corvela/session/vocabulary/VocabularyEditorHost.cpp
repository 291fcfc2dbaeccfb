/*
 * Answers each of the editor's requests by forwarding it to the part that holds the data, and
 * keeps no state beyond the references to those parts. The knowledge base's names are UTF-8
 * std::string and become QString on the way; lists are built anew for each call.
 */
#include "session/vocabulary/VocabularyEditorHost.h"

#include "session/ai/AiConcern.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/vocabulary/ProjectVocabulary.h"
#include "session/vocabulary/VocabularyControl.h"
#include "session/vocabulary/VocabularyFiles.h"

namespace corvela {

QString VocabularyEditorHost::vocabularyText(const std::optional<QString>& project) {
    return parts_.files.vocabularyText(project);
}

void VocabularyEditorHost::saveVocabulary(const QString& text,
                                          const std::optional<QString>& project) {
    parts_.files.saveVocabulary(text, project);
}

QString VocabularyEditorHost::targetProject() {
    return parts_.knowledge.targetProject();
}

QStringList VocabularyEditorHost::kbProjects() {
    QStringList names;
    for (const auto& project : parts_.knowledge.kbProjects()) {
        names << QString::fromStdString(project.name);
    }
    return names;
}

QList<VocabularyHost::File> VocabularyEditorHost::kbFiles() {
    QList<File> files;
    for (const auto& file : parts_.knowledge.kbFiles()) {
        files.append({QString::fromStdString(file.name), QString::fromStdString(file.project)});
    }
    return files;
}

QList<Vocabulary::Entry> VocabularyEditorHost::globalVocabulary() {
    return parts_.vocabulary.globalVocabulary();
}

std::optional<VocabularyHost::Notice> VocabularyEditorHost::vocabularyNotice() {
    // Returned by value, so the editor's copy stays as it was after clearVocabularyNotice().
    return parts_.project.vocabularyNotice();
}

void VocabularyEditorHost::clearVocabularyNotice() {
    parts_.project.clearVocabularyNotice();
}

bool VocabularyEditorHost::aiAvailable() {
    return parts_.ai.aiAvailable();
}

// Hands on the inner coroutine's task without awaiting it, so no second coroutine frame exists
// here and `project` is moved straight into the inner one.
QCoro::Task<std::optional<int>> VocabularyEditorHost::suggestVocabulary(QString project) {
    return parts_.project.suggestVocabulary(std::move(project));
}

int VocabularyEditorHost::applyVocabularyToRecords(const QString& project) {
    return parts_.files.applyVocabularyToRecords(project);
}

// An existing file is left untouched. The path is dropped, so a project name that gives none
// passes silently here.
void VocabularyEditorHost::createVocabularyFile(const QString& project) {
    (void)parts_.files.vocabularyFile(project, true);
}

// The first ask for a project returns none and starts a count; the editor has to ask again once it
// is done.
std::optional<VocabularyHost::Size> VocabularyEditorHost::vocabularySize(const QString& project) {
    return parts_.files.vocabularySize(project);
}

} // namespace corvela
