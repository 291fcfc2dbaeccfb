#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvela {

class AiConcern;
class AudioControl;
class CaptionControl;
class KnowledgeControl;
class NotesControl;
class RecognizerControl;
class RecordsControl;
class SessionControl;
class TranslationControl;
struct Services;

// Fills the controller with demo mode's sample meeting at start-up: the settings, the demo
// project with its knowledge document and records and, for the "session" screen, the whole
// live session. Knowledge-base failures are ignored, except that a project that cannot be
// made leaves its text in kbStatus. Main thread only.
class DemoSeeding {
public:
    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        AudioControl& audio;
        CaptionControl& captions;
        NotesControl& notes;
        RecognizerControl& recognizer;
        KnowledgeControl& knowledge;
        SessionControl& session;
        RecordsControl& records;
        TranslationControl& translation;
        AiConcern& ai;
    };

    // Live lines 3, 6, 9 … are the second speaker's.
    static constexpr int kSecondSpeakerEvery = 3;
    static constexpr double kMeetingAgeSeconds = 1320;
    static constexpr int kMeterBars = 60;
    static constexpr int kLiveChunks = 3;
    static constexpr double kSourceScore = 0.82;

    DemoSeeding(Services& services, Parts parts) : services_(services), parts_(parts) {}

    // Seeds the sample of `language`; `arguments` are the launch arguments, for the demo
    // screen, its tab and "-demoStore".
    void seed(const QString& language, const QStringList& arguments);

    // The demo project when this launch made it; none when it existed already.
    const std::optional<QString>& demoProjectCreated() const { return demoProjectCreated_; }

private:
    // Creates `name` unless a project of that name exists; true when it was made.
    bool ensureProject(const QString& name);
    void seedLiveSession(const QString& language, const QStringList& arguments);

    Services& services_;
    Parts parts_;
    std::optional<QString> demoProjectCreated_;
};

} // namespace corvela
