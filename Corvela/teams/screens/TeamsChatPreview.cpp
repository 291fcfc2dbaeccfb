/*
 * Reads a chat's newest messages on construction and puts older pages in front of them on request.
 * messages_ holds what has been loaded, and showMessages() turns it into the rows that the view
 * reads. replyMessages() cuts that list to the current budget; note() and draft() both go through
 * it, so the user is told about the same selection that goes into the prompt. The signals that
 * move the view come last, when the rows they refer to are already in the model.
 */
#include "teams/screens/TeamsChatPreview.h"

#include "languages/L10n.h"
#include "session/Engine.h"
#include "settings/Settings.h"
#include "teams/Teams.h"
#include "teams/TeamsReply.h"

#include <QSet>

namespace corvela {

TeamsChatPreview::TeamsChatPreview(Engine& engine, TeamsChat chat, QString project, QObject* parent)
    : QObject(parent), engine_(&engine), chat_(std::move(chat)), project_(std::move(project)) {
    connect(engine.services().settings.get(), &Settings::changed, this, [this](const QString& key) {
        // The reply budget behind note() depends on the provider; other settings leave the note
        // alone.
        if (key == u"apiProvider") {
            emit noteChanged();
        }
    });
    connect(&engine.ai(), &AiConcern::uiLangChanged, this, [this] {
        // The rows hold finished date texts, so they must be built again in the new language.
        showMessages();
        emit textsChanged();
        emit noteChanged();
        emit stateChanged(); // the failure's text
    });
    Teams* teams = engine.teams();
    if (!teams) {
        // loading_ starts as true and no read will clear it on this path; without this, state()
        // would stay "loading".
        loading_ = false;
        failure_ = Wording::of(QStringLiteral("未连接 / Not connected"));
        return;
    }
    load_ = MainTask::start([self = QPointer(this), teams, chat = chat_](auto) {
        return loadNewest(self, teams, chat);
    });
}

TeamsChatPreview::~TeamsChatPreview() {
    // Only the newest-page read is cancelled. An earlier-page read finds `self` null after its
    // await and ends there.
    load_.cancel();
}

QString TeamsChatPreview::state() const {
    if (loading_) {
        return QStringLiteral("loading");
    }
    if (failure_) {
        return QStringLiteral("failure");
    }
    // A page can bring no messages and still have a link to an earlier one. That counts as "list",
    // so the row that loads more stays within reach.
    if (messages_.isEmpty() && !earlier_) {
        return QStringLiteral("empty");
    }
    return QStringLiteral("list");
}

QString TeamsChatPreview::draftTitle() const {
    return L10n::pair(QStringLiteral("根据「%@」的记录起草回复"),
                      QStringLiteral("Draft a reply from %@'s records"), {project_});
}

QList<TeamsMessage> TeamsChatPreview::replyMessages() const {
    // The budget is worked out on each call, so a changed provider setting counts at once.
    return TeamsReply::replyMessages(messages_,
                                     TeamsReply::replyBudget(*engine_->services().settings));
}

QString TeamsChatPreview::note() const {
    const qsizetype sent = engine_ ? replyMessages().size() : 0;
    // With 30 messages loaded and 12 within the budget, the note speaks of the latest 12. When all
    // fit, or none are loaded, the text without a number is used.
    if (sent < messages_.size()) {
        return L10n::pair(
            QStringLiteral("最近的 %d 条消息会发给你配置的 AI 服务来写回复。"),
            sent == 1 ? QStringLiteral("The latest message goes to the AI service you set up, "
                                       "which writes the reply.")
                      : QStringLiteral("The latest %d messages go to the AI service you set up, "
                                       "which writes the reply."),
            {QString::number(sent)});
    }
    return L10n::text(
        QStringLiteral("这些消息会发给你配置的 AI 服务来写回复。 / These messages go to the AI "
                       "service you set up, which writes the reply."));
}

void TeamsChatPreview::loadEarlier() {
    Teams* teams = engine_ ? engine_->teams() : nullptr;
    if (!earlier_ || loadingEarlier_ || !teams) {
        return;
    }
    loadingEarlier_ = true;
    emit stateChanged();
    earlierLoad_ = MainTask::start([self = QPointer(this), teams, chat = chat_, next = *earlier_](
                                       auto) { return readEarlier(self, teams, chat, next); });
}

void TeamsChatPreview::draft() {
    // Checked here too, since QML can call this whatever state the button is in.
    if (!canDraft()) {
        return;
    }
    emit drafted(TeamsReply::replyPrompt(chat_.title, replyMessages()));
}

QCoro::Task<> TeamsChatPreview::loadNewest(QPointer<TeamsChatPreview> self, Teams* teams,
                                           TeamsChat chat) {
    const Teams::Result<Teams::MessagePage> page = co_await teams->listMessages(chat);
    if (!self || self->load_.cancelled()) {
        co_return;
    }
    if (page) {
        self->messages_ = page->messages;
        self->earlier_ = page->next;
    } else {
        // The messages and the link stay; the failure view hides them.
        self->failure_ = page.error().wording();
    }
    // Cleared on success and failure alike: state() tests it first and would otherwise hide either
    // outcome.
    self->loading_ = false;
    self->showMessages();
    emit self->stateChanged();
    emit self->noteChanged();
    if (page && !self->messages_.isEmpty()) {
        emit self->scrollToEnd();
    }
}

QCoro::Task<> TeamsChatPreview::readEarlier(QPointer<TeamsChatPreview> self, Teams* teams,
                                            TeamsChat chat, QString next) {
    const Teams::Result<Teams::MessagePage> page = co_await teams->listMessages(chat, next);
    if (!self) {
        co_return;
    }
    self->loadingEarlier_ = false;
    if (!page) {
        // Silent: the row's button comes back and reads the same page again.
        emit self->stateChanged();
        co_return;
    }
    QSet<QString> shown;
    for (const TeamsMessage& message : self->messages_) {
        shown.insert(message.id);
    }
    // Keeps the page's own order, without messages that are already shown.
    QList<TeamsMessage> added;
    for (const TeamsMessage& message : page->messages) {
        if (!shown.contains(message.id)) {
            added.append(message);
        }
    }
    // There is a place to keep only if messages were shown before and new ones went above them.
    const bool keeps = !added.isEmpty() && !self->messages_.isEmpty();
    // The old first message moves down by the number added: with 3 new ones above 10, it goes from
    // row 0 to row 3.
    const qsizetype keptRow = added.size();
    self->messages_ = added + self->messages_;
    // Taken over even if nothing was new, so the next press asks for a different page.
    self->earlier_ = page->next;
    self->showMessages();
    emit self->stateChanged();
    emit self->noteChanged();
    if (keeps) {
        emit self->keepInPlace(static_cast<int>(keptRow));
    }
}

void TeamsChatPreview::showMessages() {
    std::vector<TeamsMessageRow> rows;
    rows.reserve(static_cast<std::size_t>(messages_.size()));
    for (const TeamsMessage& message : messages_) {
        rows.push_back(
            {message, message.date ? TeamsMessageListModel::dateText(*message.date) : QString()});
    }
    rows_.setRows(std::move(rows));
}

} // namespace corvela
