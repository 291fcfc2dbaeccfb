#pragma once

#include "kb/KbFile.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace corvela {

class KnowledgeControl;
struct Services;

// Sharing a saved meeting as a meeting package, and taking a package someone sent into the
// target project. The file work runs off the main thread; the knowledge base's state and
// the status line are changed on it.
//
// A received package is checked whole (MeetingPackage) and taken out into a private folder
// of the temporary folder first; only then are its files moved into the project, the
// companions first and the record document last, so that a record never appears without
// them. A package that is refused, or whose files cannot all be placed, leaves the project
// as it was and says why in the status line. Main thread only.
class MeetingSharing : public QObject {
    Q_OBJECT

public:
    // Its functions reach into the controller, which owns this part and outlives every call.
    struct Links {
        // New passages may need vectors.
        std::function<void()> scheduleEmbedding;
    };

    // The services and the concerns passed in belong to the controller and outlive this one.
    MeetingSharing(Services& services, KnowledgeControl& knowledge, Links links,
                   QObject* parent = nullptr);

    // Packs `record` of its project, without its project lines and with an empty project in
    // its transcript JSON, into "<temporary>/share-<UUID>/<base>.corvela", after removing
    // the places of earlier shares. The package's path, or the error's text to show.
    static QCoro::Task<std::expected<QString, QString>> packMeeting(QPointer<MeetingSharing> self,
                                                                    pelnor::KbFile record);

    // Takes the package at `package` into the target project (made first when the knowledge
    // base has no such project) under a free record name, "<base> (2)" and so on; removes the
    // package afterwards when `removePackage` is set. The received record's entry, or none;
    // either way the status line says what happened.
    static QCoro::Task<std::optional<pelnor::KbFile>>
    openSharedMeeting(QPointer<MeetingSharing> self, QString package, bool removePackage);

private:
    Services& services_;
    KnowledgeControl& knowledge_;
    Links links_;
};

} // namespace corvela
