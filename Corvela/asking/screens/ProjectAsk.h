#pragma once

#include "asking/ProjectAnswer.h"
#include "asking/screens/AnswerListModel.h"
#include "async/MainTask.h"
#include "kb/KbFile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

Q_MOC_INCLUDE("session/Engine.h")

namespace pelnor {
class Clock;
} // namespace pelnor

namespace corvela {

class Engine;

// The page on which the user asks one whole project and keeps the answers: the kept answers
// oldest first, the question in flight with the research agent's progress, the ask field and
// its send rule, the readiness note of the empty page, clearing, copying an answer, and the
// Teams hand-off that asks a drafted reply at once. One ask at a time; an ask outlives the
// page: its answer is appended to the kept list and saved even when the page has gone. Main
// thread only.
class ProjectAsk : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(corvela::AnswerListModel* answers READ answers CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY textsChanged)
    // The line under an answer that did not come from the knowledge base.
    Q_PROPERTY(QString notFromKbText READ notFromKbText NOTIFY textsChanged)
    Q_PROPERTY(QString readinessNote READ readinessNote NOTIFY stateChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY stateChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY stateChanged)
    // The question whose answer is awaited; empty when no ask runs.
    Q_PROPERTY(QString asking READ asking NOTIFY stateChanged)
    Q_PROPERTY(bool isAsking READ isAsking NOTIFY stateChanged)
    Q_PROPERTY(QString progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(bool canAsk READ canAsk NOTIFY stateChanged)
    Q_PROPERTY(bool canClear READ canClear NOTIFY stateChanged)
    // Whether the ask field takes the focus when the page appears (not in demo mode).
    Q_PROPERTY(bool focusesField READ focusesField NOTIFY engineChanged)

public:
    static constexpr std::chrono::milliseconds kCopiedFor{1500};

    explicit ProjectAsk(QObject* parent = nullptr);
    ~ProjectAsk() override;

    Engine* engine() const;
    // Once: the controller whose project is asked.
    void setEngine(Engine* engine);
    QString project() const { return project_; }
    // Once: the project asked.
    void setProject(const QString& project);
    AnswerListModel* answers() { return &answers_; }
    QString title() const;
    QString emptyTitle() const;
    QString readinessNote() const;
    static QString notFromKbText();
    bool showsEmptyState() const { return answers_.rowCount() == 0 && !asking_; }
    QString draft() const { return draft_; }
    void setDraft(const QString& draft);
    QString asking() const { return asking_.value_or(QString()); }
    bool isAsking() const { return asking_.has_value(); }
    // The latest step of the question in flight, worded when it is read.
    QString progress() const;
    bool canAsk() const;
    bool canClear() const { return answers_.rowCount() > 0 && !asking_; }
    bool focusesField() const;
    const std::vector<ProjectAnswer>& kept() const { return kept_; }

    // The page appeared: the kept answers, read again from the file.
    Q_INVOKABLE void load();
    // Sends the draft as a question, when it may be sent.
    Q_INVOKABLE void ask();
    // Empties the kept answers and their file.
    Q_INVOKABLE void clear();
    // The question, two line feeds and the answer on the clipboard; the card shows it for
    // 1.5 s.
    Q_INVOKABLE void copy(int row);
    // A reply drafted from Teams: asked at once as if typed; kept in the field when it cannot
    // be asked.
    Q_INVOKABLE void handOff(const QString& prompt);
    // A source row was tapped: its file opens when the knowledge base lists it.
    Q_INVOKABLE void openSource(int row, int source);

    // --- The page's rules

    [[nodiscard]] static bool canAskWith(bool asking, bool aiAvailable, const QString& draft);
    // The first row of the readiness table that applies; `qaAgent` absent when not stored.
    [[nodiscard]] static QString readinessNoteFor(bool aiAvailable, bool apiAvailable,
                                                  std::optional<bool> qaAgent);
    [[nodiscard]] static QString sourceTitle(const ProjectAnswer::Source& source);
    // The medium date and short time in the interface language.
    [[nodiscard]] static QString dateText(const QDateTime& date, const QString& language);

signals:
    void engineChanged();
    void stateChanged();
    void textsChanged();
    // The list wants to show the pending card, or the answer at `row` at its top.
    void pendingShown();
    void answerShown(int row);
    // A source's file, to open on the main window's stack.
    void sourceOpened(const QString& project, const QString& file);

private:
    static QCoro::Task<> runAsk(QPointer<ProjectAsk> self, QPointer<Engine> engine,
                                QString question, QString project,
                                std::vector<ProjectAnswer> history);
    static QCoro::Task<> clearCopied(QPointer<ProjectAsk> self,
                                     std::shared_ptr<pelnor::Clock> clock, int serial);
    void answered(const ProjectAnswer& answer);
    void setAnswers(std::vector<ProjectAnswer> answers);
    void refreshRows();
    std::optional<pelnor::KbFile> fileOf(const ProjectAnswer::Source& source) const;

    QPointer<Engine> engine_;
    QString project_;
    std::vector<ProjectAnswer> kept_;
    AnswerListModel answers_;
    QString draft_;
    std::optional<QString> asking_;
    // The agent's latest step report; none before its first.
    std::optional<QString> progressStep_;
    std::optional<QUuid> copied_;
    int copySerial_ = 0;
    MainTask askTask_;
    MainTask copyTask_;
};

} // namespace corvela
