/*
 * Adds the voices heard in this session as new takes to the voiceprint library on disk. The
 * candidates come from the session's voices, the caption speaker names and aliases, and the
 * speaker splitter, and are cut down to names the library already holds. The library is then
 * loaded afresh, extended and saved, and the saved store becomes the loaded copy. Each earlier
 * exit leaves both the file and the loaded copy as they were.
 */
#include "session/speakers/VoiceControl.h"

#include "session/Services.h"
#include "session/live/CaptionControl.h"
#include "session/live/SessionControl.h"
#include "session/speakers/SpeakerControl.h"
#include "speakers/voices/SessionVoiceTakes.h"

namespace corvela {

void VoiceControl::saveSessionVoiceTakes(const QString& project) {
    if (!voiceprintsOn()) {
        return;
    }
    auto entries = SessionVoiceTakes::entries(sessionVoices_, captions_.captions().speakerNames,
                                              captions_.captions().aliases, speakers_.splitter());
    VoiceprintStore known(libraryFile(), services_.clock);
    known.load();
    const QStringList names = known.names();
    // A session adds to remembered voices but never creates one. The entry's name is brought to
    // composed form first, so an "e" with a combining accent matches a stored "é".
    std::erase_if(entries, [&](const SessionVoiceTakes::Entry& entry) {
        return !names.contains(entry.name.normalized(QString::NormalizationForm_C));
    });
    if (entries.empty()) {
        return;
    }
    QString filed = project.trimmed();
    // A blank project falls back to the target project. If that is missing too, the takes are
    // stored without a project.
    if (filed.isEmpty()) {
        filed = targetProject().value_or(QString());
    }

    // Read again just before the change: the file may have changed or become unreadable
    // since, and an unreadable one is never replaced.
    VoiceprintStore store(libraryFile(), services_.clock);
    store.load();
    if (store.unreadable()) {
        services_.logWarning(QStringLiteral("[voice] this session's takes not saved: ") +
                             VoiceprintStore::failureText(VoiceprintStore::Failure::unreadable));
        return;
    }
    SessionVoiceTakes::add(store, entries, filed.isEmpty() ? std::nullopt : std::optional(filed),
                           session_.meetingStart(), services_.log);
    if (const auto saved = store.save(); !saved) {
        services_.logWarning(QStringLiteral("[voice] this session's takes not saved: ") +
                             saved.error().description);
        return;
    }
    setVoiceStore(std::move(store), voiceprintFileStamp(libraryFile()));
    services_.logInfo(QStringLiteral("[voice] this session gave %1 remembered voice(s) a new take")
                          .arg(entries.size()));
}

} // namespace corvela
