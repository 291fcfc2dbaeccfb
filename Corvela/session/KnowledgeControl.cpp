/*
 * Opens one knowledge base when constructed, tracks which project is the target, and feeds the
 * captions to the base as live text. refreshKnowledgeBase() activates what targetProject() names
 * and signals only real differences. Final lines are counted, and at the limit the whole
 * transcript replaces the live text in a background job. liveTextWaiting_ and liveRebuilding_ form
 * a queue with one place, so one rebuild runs at a time.
 */
#include "session/KnowledgeControl.h"

#include "recognition/CaptionModel.h"
#include "runtime/Runtime.h"
#include "session/ProjectOrder.h"
#include "session/Services.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <chrono>

namespace corvela {

KnowledgeControl::KnowledgeControl(Services& services, QObject* parent)
    : QObject(parent), services_(services) {
    const Settings& settings = *services.settings;
    const bool demo = services.demoLanguage.has_value();
    // The override is tested first, so a demo run that has one uses that folder and does not empty
    // it.
    if (services.kbRootOverride) {
        kbIndexRoot_ = *services.kbRootOverride;
    } else if (demo) {
        // Every demo run starts from an empty knowledge base; failures leave what there is.
        kbIndexRoot_ = services.folders.temporary + QStringLiteral("/corvela-demo-kb");
        QDir(kbIndexRoot_).removeRecursively();
        QDir().mkpath(kbIndexRoot_);
    } else {
        kbIndexRoot_ = services.folders.data + QStringLiteral("/kb");
    }

    const QString cloudPath = settings.string(QStringLiteral("kbCloudPath"));
    // Only in this branch do the two roots differ: the files are in the synced folder, the index
    // under the data folder.
    if (!demo && !services.kbRootOverride && settings.boolean(QStringLiteral("icloudSync"), true) &&
        !cloudPath.isEmpty()) {
        kbRoot_ = cloudPath;
        const auto started = services.clock->monotonic();
        kb_ = pelnor::KnowledgeBase::cached(cloudPath.toStdString(), kbIndexRoot_.toStdString());
        openedFromIndex_ = true;
        const double ms =
            std::chrono::duration<double, std::milli>(services.clock->monotonic() - started)
                .count();
        services.logInfo(QString::asprintf("[kb] opened from the saved index in %.0f ms: %d files",
                                           ms, static_cast<int>(kb_->files().size())));
    } else {
        kbRoot_ = kbIndexRoot_;
        kb_ = pelnor::KnowledgeBase::create(kbRoot_.toStdString(), std::string());
    }
    kbProjects_ = ProjectOrder::orderedProjects(kb_->projects(),
                                                settings.strings(QStringLiteral("projectOrder")));
}

void KnowledgeControl::setTargetProject(const QString& name) {
    // With an override the choice stays in memory, so the stored kbTargetProject of the ordinary
    // knowledge base is left alone.
    if (services_.kbRootOverride) {
        scratchTargetProject_ = name;
    } else {
        services_.settings->setValue(QStringLiteral("kbTargetProject"), name);
    }
    refreshKnowledgeBase();
}

// Gives nullopt on success, otherwise the text of the error. kbProjects_ does not change here but
// at the next refreshKnowledgeBase().
std::optional<QString> KnowledgeControl::createProject(const QString& name) {
    auto created = kb_->create_project(name.toStdString());
    if (!created) {
        return QString::fromStdString(created.error().display());
    }
    return std::nullopt;
}

void KnowledgeControl::refreshKnowledgeBase() {
    auto ordered = [&] {
        return ProjectOrder::orderedProjects(
            kb_->projects(), services_.settings->strings(QStringLiteral("projectOrder")));
    };
    auto projects = ordered();
    if (projects != kbProjects_) {
        kbProjects_ = std::move(projects);
        emit kbProjectsChanged();
    }
    const std::uint32_t chunks = kb_->live_chunks();
    if (chunks != kbLiveChunks_) {
        kbLiveChunks_ = chunks;
        emit kbLiveChunksChanged();
    }
    // Without this return the fallback name of targetProject() would be activated although no
    // project bears it.
    if (kbProjects_.empty()) {
        return;
    }
    const std::vector<std::string> wanted{targetProject().toStdString()};
    if (kb_->active_projects() != wanted) {
        kb_->set_active_projects(wanted);
        projects = ordered();
        if (projects != kbProjects_) {
            kbProjects_ = std::move(projects);
            emit kbProjectsChanged();
        }
    }
}

void KnowledgeControl::setKbStatus(std::optional<QString> status) {
    if (status != kbStatus_) {
        kbStatus_ = std::move(status);
        emit kbStatusChanged();
    }
}

// An empty string still counts as a waiting text, unlike nullopt, so a rebuild runs and replaces
// the old session's text with nothing.
void KnowledgeControl::resetLiveText() {
    finalsSinceLiveUpdate_ = 0;
    // Queued behind a rebuild that runs, so that its older text cannot come last.
    liveTextWaiting_ = std::string();
    if (!liveRebuilding_) {
        rebuildLiveText();
    }
    if (kbLiveChunks_ != 0) {
        kbLiveChunks_ = 0;
        emit kbLiveChunksChanged();
    }
}

// The choice counts only while a project of that name exists; then come the first active project,
// the first listed one and the fixed name. A stale choice is not erased here.
QString KnowledgeControl::targetProject() const {
    const QString chosen = services_.kbRootOverride
                               ? scratchTargetProject_.value_or(QString())
                               : services_.settings->string(QStringLiteral("kbTargetProject"));
    const auto projects = kb_->projects();
    if (!chosen.isEmpty()) {
        const std::string wanted = chosen.toStdString();
        for (const auto& project : projects) {
            if (project.name == wanted) {
                return chosen;
            }
        }
    }
    const auto active = kb_->active_projects();
    if (!active.empty()) {
        return QString::fromStdString(active.front());
    }
    if (!projects.empty()) {
        return QString::fromStdString(projects.front().name);
    }
    return QStringLiteral("默认");
}

// Were kFinalsPerLiveUpdate 3, lines one and two would only count, and the third would start an
// update that sets the counter back to 0.
void KnowledgeControl::countFinalLine(const CaptionModel& captions) {
    if (++finalsSinceLiveUpdate_ >= kFinalsPerLiveUpdate) {
        updateLiveKnowledgeText(captions);
    }
}

void KnowledgeControl::updateLiveKnowledgeText(const CaptionModel& captions) {
    finalsSinceLiveUpdate_ = 0;
    liveTextWaiting_ = captions.plainText().toStdString();
    if (!liveRebuilding_) {
        rebuildLiveText();
    }
}

// Each finished job calls this again until no text waits. If texts B and C arrive while A is
// rebuilding, C overwrites B, so only C runs after A; the call after that finds nothing and clears
// liveRebuilding_.
void KnowledgeControl::rebuildLiveText() {
    if (!liveTextWaiting_) {
        liveRebuilding_ = false;
        return;
    }
    liveRebuilding_ = true;
    auto kb = kb_;
    // Chunking a long meeting's transcript takes milliseconds: off the main thread, so that a
    // committed line never waits for it.
    auto rebuilt = pelnor::spawn_blocking([kb, text = std::move(*liveTextWaiting_)] {
        kb->set_live_text(text);
        return kb->live_chunks();
    });
    // Moving the string out leaves the optional engaged, so without this reset the next call would
    // take the emptied text for a new one, again and again.
    liveTextWaiting_.reset();
    // The reply is queued to the application object, and self is tested only there, because the
    // control may be gone by then.
    QPointer<KnowledgeControl> self = this;
    rebuilt.then([self](const std::expected<std::uint32_t, pelnor::CoreError>& chunks) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, chunks] {
                if (!self) {
                    return;
                }
                // A failed rebuild keeps the last count, and the next waiting text is still taken
                // up.
                if (chunks && *chunks != self->kbLiveChunks_) {
                    self->kbLiveChunks_ = *chunks;
                    emit self->kbLiveChunksChanged();
                }
                self->rebuildLiveText();
            },
            Qt::QueuedConnection);
    });
}

} // namespace corvela
