/*
 * Decides which of four pages the sheet shows and keeps the list of chats behind it. load() reads
 * the first page and loadMore() the page behind the stored link; what arrives goes into chats_,
 * and showChats() rebuilds the visible rows from chats_ and the query. Both reads run as
 * coroutines that look at the picker again after their await, since it may have been deleted or
 * have started over meanwhile. pick() puts a preview over the list and back() takes it away with
 * chats_ untouched. Nothing is read until setEngine() has been given an engine.
 */
#include "teams/screens/TeamsChatPicker.h"

#include "session/Engine.h"
#include "teams/Teams.h"
#include "teams/screens/RelativeDate.h"

#include <QDateTime>
#include <QSet>

namespace corvela {

TeamsChatPicker::TeamsChatPicker(QObject* parent) : QObject(parent) {}

TeamsChatPicker::~TeamsChatPicker() {
    load_.cancel();
    // The page that shows the preview may outlive this object by an event-loop turn.
    if (preview_) {
        // release() gives up ownership first; otherwise the unique_ptr would delete the preview
        // right here.
        preview_.release()->deleteLater();
    }
}

Engine* TeamsChatPicker::engine() const {
    return engine_;
}

void TeamsChatPicker::setEngine(Engine* engine) {
    // While the first engine lives, later calls do nothing, so the connections below are made
    // once.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    if (Teams* connection = teams()) {
        // Seeds the comparison in the connectedChanged handler. Left at false with an account
        // already connected, a later loss would compare false with false and the old chats would
        // stay listed.
        connected_ = connection->connected();
        for (auto signal : {&Teams::accountChanged, &Teams::busyChanged, &Teams::lastErrorChanged,
                            &Teams::configChanged}) {
            connect(connection, signal, this, &TeamsChatPicker::stateChanged);
        }
        // The load follows the connection: made, the first page loads by itself; lost, the
        // list empties and the prompt returns.
        connect(connection, &Teams::connectedChanged, this, [this] {
            const bool now = teams()->connected();
            // A repeated signal with an unchanged value must not restart the load, which would
            // drop the link to the next page.
            if (now != connected_) {
                connected_ = now;
                load();
            }
            emit stateChanged();
        });
    }
    // The dates of the rows read in the interface language.
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        showChats();
        emit stateChanged(); // the failure's text
    });
    emit engineChanged();
    load();
}

void TeamsChatPicker::setProject(const QString& project) {
    if (project_ != project) {
        project_ = project;
        // The project property has engineChanged as its notify signal, so this makes bindings read
        // it again. An open preview keeps the project it was built with.
        emit engineChanged();
    }
}

Teams* TeamsChatPicker::teams() const {
    return engine_ ? engine_->teams() : nullptr;
}

QString TeamsChatPicker::page() const {
    // The connection is tested first because loading_ and failure_ can still hold values from
    // before it was lost.
    if (!teams() || !teams()->connected()) {
        return QStringLiteral("connect");
    }
    // Loading and failure take the page only while no chats are held. The test is on chats_, not
    // on the filtered rows, so a query that matches nothing still gives "list".
    if (loading_ && chats_.isEmpty()) {
        return QStringLiteral("loading");
    }
    if (failure_ && chats_.isEmpty()) {
        return QStringLiteral("failure");
    }
    return QStringLiteral("list");
}

bool TeamsChatPicker::hasRegistration() const {
    return teams() && teams()->config().has_value();
}

bool TeamsChatPicker::busy() const {
    return teams() && teams()->busy();
}

QString TeamsChatPicker::lastError() const {
    return teams() ? teams()->lastErrorText() : QString();
}

void TeamsChatPicker::setQuery(const QString& query) {
    if (query_ == query) {
        return;
    }
    query_ = query;
    emit queryChanged();
    showChats();
}

// Plain substring match: "ann" keeps a chat titled "Planning" as well as one whose preview
// mentions "Ann".
QList<TeamsChat> TeamsChatPicker::filtered(const QList<TeamsChat>& chats, const QString& query) {
    // Not trimmed: a query of spaces is a real search.
    if (query.isEmpty()) {
        return chats;
    }
    QList<TeamsChat> kept;
    for (const TeamsChat& chat : chats) {
        if (chat.title.contains(query, Qt::CaseInsensitive) ||
            chat.preview.contains(query, Qt::CaseInsensitive)) {
            kept.append(chat);
        }
    }
    return kept;
}

void TeamsChatPicker::signIn() {
    Teams* connection = teams();
    if (!connection || connection->busy() || !connection->config()) {
        return;
    }
    // The outcome shows through the connection's published state.
    signIn_ = MainTask::start([connection](auto) { return connection->signIn(); });
}

void TeamsChatPicker::openSetup() {
    if (!settingUp_) {
        settingUp_ = true;
        emit stateChanged();
    }
}

void TeamsChatPicker::setupClosed() {
    if (settingUp_) {
        settingUp_ = false;
        emit stateChanged();
    }
}

void TeamsChatPicker::load() {
    load_.cancel();
    // A further page of the list before belongs to that list (another account's, after a
    // reconnection): it is neither waited for nor read.
    moreLoad_.cancel();
    // A cancelled readMore() returns before it clears this flag, so it is cleared here; otherwise
    // loadMore() would refuse every later press.
    loadingMore_ = false;
    more_.reset();
    Teams* connection = teams();
    if (!connection || !connection->connected()) {
        // The link, the flags and a failure stay as they were.
        chats_.clear();
        showChats();
        emit stateChanged();
        return;
    }
    loading_ = true;
    // The old failure goes before the signal, so that an empty list shows "loading" and not the
    // last error.
    failure_.reset();
    emit stateChanged();
    load_ = MainTask::start([self = QPointer(this), connection](auto cancel) {
        return loadFirst(self, connection, std::move(cancel));
    });
}

// Static, with parameters taken by value: the coroutine keeps its own copies across the await,
// where a plain `this` could point to a deleted picker.
QCoro::Task<> TeamsChatPicker::loadFirst(QPointer<TeamsChatPicker> self, Teams* teams,
                                         std::shared_ptr<CancellationToken> cancel) {
    const Teams::Result<Teams::ChatPage> page = co_await teams->listChats();
    // A newer load replaced this one, or the picker has gone.
    if (!self || cancel->isCancelled()) {
        co_return;
    }
    if (page) {
        self->chats_ = page->chats;
        self->more_ = page->next;
    } else {
        self->failure_ = page.error().wording();
    }
    self->loading_ = false;
    self->showChats();
    emit self->stateChanged();
}

void TeamsChatPicker::loadMore() {
    Teams* connection = teams();
    // The flag keeps a second press from reading the same page twice at once.
    if (!more_ || loadingMore_ || !connection) {
        return;
    }
    loadingMore_ = true;
    emit stateChanged();
    // The link is copied into the task because load() may reset more_ while the page is still
    // being read.
    moreLoad_ = MainTask::start([self = QPointer(this), connection, next = *more_](auto cancel) {
        return readMore(self, connection, next, std::move(cancel));
    });
}

QCoro::Task<> TeamsChatPicker::readMore(QPointer<TeamsChatPicker> self, Teams* teams, QString next,
                                        std::shared_ptr<CancellationToken> cancel) {
    const Teams::Result<Teams::ChatPage> page = co_await teams->listChats(next);
    if (!self || cancel->isCancelled()) {
        co_return;
    }
    // Cleared only after the cancellation check: once load() has replaced the list, the flag may
    // already belong to a newer read.
    self->loadingMore_ = false;
    if (page) {
        // Skips chats already listed and repeats within the page: with A and B listed, a page of
        // B, C, C appends C once.
        QSet<QString> listed;
        for (const TeamsChat& chat : self->chats_) {
            listed.insert(chat.id);
        }
        for (const TeamsChat& chat : page->chats) {
            if (!listed.contains(chat.id)) {
                listed.insert(chat.id);
                self->chats_.append(chat);
            }
        }
        // Moves on even if no chat was new; without a next link, hasMore() turns false.
        self->more_ = page->next;
        self->showChats();
    }
    // A failed page is silent; the link stays, so the button reads it again.
    emit self->stateChanged();
}

void TeamsChatPicker::pick(int row) {
    const std::vector<TeamsChatRow>& rows = rows_.rows();
    // `row` counts the filtered rows, not chats_: if the query hides the first two chats, row 0 is
    // the third. An open preview is not replaced.
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size() || preview_ || !engine_) {
        return;
    }
    preview_ = std::make_unique<TeamsChatPreview>(
        *engine_, rows[static_cast<std::size_t>(row)].chat, project_);
    connect(preview_.get(), &TeamsChatPreview::drafted, this, [this](const QString& prompt) {
        emit drafted(prompt);
        emit dismissed();
    });
    emit previewChanged();
}

void TeamsChatPicker::back() {
    if (!preview_) {
        return;
    }
    // Emptied before the signal, so handlers read a null preview() while the old object still
    // exists.
    std::unique_ptr<TeamsChatPreview> left = std::move(preview_);
    emit previewChanged();
    // Its page goes first; the newest-page read stops with it.
    left.release()->deleteLater();
}

void TeamsChatPicker::showChats() {
    // Taken once, so that the rows of one pass are dated against the same instant. The texts then
    // stay fixed until the next call.
    const QDateTime now =
        engine_
            ? QDateTime::fromStdTimePoint(std::chrono::time_point_cast<std::chrono::milliseconds>(
                                              engine_->services().clock->wall()))
                  .toLocalTime()
            : QDateTime::currentDateTime();
    std::vector<TeamsChatRow> rows;
    for (const TeamsChat& chat : filtered(chats_, query_)) {
        rows.push_back({chat, chat.updated ? RelativeDate::text(*chat.updated, now) : QString()});
    }
    rows_.setRows(std::move(rows));
}

} // namespace corvela
