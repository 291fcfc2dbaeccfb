#pragma once

#include "async/MainTask.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace corvela {

class AiConcern;
class CaptionControl;
class NotesControl;
class SessionControl;
struct Services;

// The running title of a session: a short name for the meeting, asked of the language model
// from the notes and the caption lines once enough has been said (12 lines, then 40 more),
// at most once a minute while there is none and once every five minutes after, and asked once
// more over everything when the session ends. A calendar title of the meeting stops it. A
// title that comes back after the session ended or a new one began is logged and returned,
// never published. Main thread only; the refresh is a main-thread task that holds this object
// weakly and carries the session's start, by which it recognises a changed session.
class RunningTitle : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString runningTitle READ runningTitleText NOTIFY runningTitleChanged)

public:
    using Monotonic = std::chrono::steady_clock::time_point;

    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        CaptionControl& captions;
        NotesControl& notes;
        SessionControl& session;
        AiConcern& ai;
    };

    static constexpr int kFirstLines = 12;
    static constexpr int kMoreLines = 40;
    static constexpr std::chrono::seconds kFirstInterval{60};
    static constexpr std::chrono::seconds kNextInterval{300};
    // How long the end of a session waits for its title.
    static constexpr double kEndSeconds = 25.0;

    RunningTitle(Services& services, Parts parts, QObject* parent = nullptr);
    ~RunningTitle() override;

    // The calendar's title of the running session, when it gave one; none until set.
    // The function reaches into the controller, which owns this part and outlives every call.
    void setCalendarTitle(std::function<std::optional<QString>()> calendarTitle) {
        calendarTitle_ = std::move(calendarTitle);
    }

    const std::optional<QString>& runningTitle() const { return runningTitle_; }
    QString runningTitleText() const { return runningTitle_.value_or(QString()); }
    int runningTitleLines() const { return runningTitleLines_; }
    // The running refresh, while one runs.
    const MainTask& titleTask() const { return titleTask_; }

    // One turn of the periodic tick: starts the running refresh when it is due.
    void maybeStartRunningTitle();
    // Asks for a title over the lines and notes so far and publishes it while the same
    // session still runs; `atEnd` for the last title of a session. Gives the model's title, or
    // none (nothing said yet, no model, no usable answer). Never fails.
    [[nodiscard]] QCoro::Task<std::optional<QString>> updateRunningTitle(bool atEnd);
    // The title asked when the session ends, or none when `self` is gone; run it under
    // bounded() with kEndSeconds.
    [[nodiscard]] static QCoro::Task<std::optional<QString>>
    endOfSessionRequest(QPointer<RunningTitle> self);

    // A new session: the refresh is let go, the title cleared, the next try due at once.
    void reset();

signals:
    void runningTitleChanged();

private:
    static QCoro::Task<std::optional<QString>> updateBody(QPointer<RunningTitle> self, bool atEnd);
    static QCoro::Task<> refreshBody(QPointer<RunningTitle> self,
                                     std::chrono::system_clock::time_point meetingStart);
    bool waited(std::chrono::seconds interval) const;

    Services& services_;
    Parts parts_;
    std::function<std::optional<QString>()> calendarTitle_;
    std::optional<QString> runningTitle_;
    int runningTitleLines_ = 0;
    // None: the distant past.
    std::optional<Monotonic> titleTriedAt_;
    MainTask titleTask_;
};

} // namespace corvela
