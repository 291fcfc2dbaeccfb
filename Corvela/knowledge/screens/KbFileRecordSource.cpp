/*
 * Supplies one knowledge-base file as a transcript record for export. The engine, project and name
 * are set from outside, and exportedRecord() looks the file up and loads it anew on each call, so
 * nothing is cached here.
 */
#include "knowledge/screens/KbFileRecordSource.h"

#include "binding/Assign.h"
#include "records/RecordFiles.h"
#include "session/Engine.h" // and the parts it owns

namespace corvela {

KbFileRecordSource::KbFileRecordSource(QObject* parent) : RecordSource(parent) {}

KbFileRecordSource::~KbFileRecordSource() = default;

Engine* KbFileRecordSource::engine() const {
    return engine_;
}

void KbFileRecordSource::setEngine(Engine* engine) {
    // The first engine that is not null stays; later calls change nothing and send no signal.
    if (!engine_ && engine) {
        engine_ = engine;
        emit engineChanged();
    }
}

void KbFileRecordSource::setFileProject(const QString& project) {
    assign(this, fileProject_, project, &KbFileRecordSource::fileChanged);
}

void KbFileRecordSource::setFileName(const QString& name) {
    assign(this, fileName_, name, &KbFileRecordSource::fileChanged);
}

std::optional<TranscriptRecord> KbFileRecordSource::exportedRecord() const {
    // A name that gives no place within its project yields no record, before the list is searched.
    if (!engine_ || fileName_.isEmpty() ||
        !RecordFiles::projectFile(engine_->knowledge().kbRoot(), fileProject_, fileName_)) {
        return std::nullopt;
    }
    const std::string name = fileName_.toStdString();
    const std::string project = fileProject_.toStdString();
    for (const auto& listed : engine_->knowledge().kbFiles()) {
        if (listed.project == project && listed.name == name) {
            return engine_->loadRecord(listed);
        }
    }
    // A file the knowledge base does not list is still tried, by name and project alone.
    return engine_->loadRecord(pelnor::KbFile{.name = name, .project = project});
}

} // namespace corvela
