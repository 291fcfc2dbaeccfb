/*
 * Backs the after-meeting menu: it derives action items from the notes, exports them to Reminders
 * and opens the notes as an email draft. refresh() takes the snapshot that the item count and
 * export use, whereas mailing reads the notes anew. An export moves through busy, a wait and a
 * result message, with change signals at each step.
 */
#include "records/AfterMeetingMenuModel.h"

#include "records/RemindersExport.h"

#include "languages/L10n.h"

#include <QPointer>

namespace corvela {

AfterMeetingMenuModel::AfterMeetingMenuModel(TextSource notes, TextSource title, bool compact,
                                             StoreMaker stores, std::shared_ptr<UrlOpener> opener,
                                             QObject* parent)
    : QObject(parent), notes_(std::move(notes)), title_(std::move(title)), compact_(compact),
      stores_(std::move(stores)), opener_(std::move(opener)) {
    // Needs notes_ to be set already, as it is called at once; the menu thus has its items from
    // the start.
    refresh();
}

QString AfterMeetingMenuModel::remindersItemText() const {
    // Only a count of one takes the English singular, so zero reads "0 action items".
    return L10n::pair(QStringLiteral("%@ 条行动项 → 提醒事项"),
                      items_.size() == 1 ? QStringLiteral("%@ action item → Reminders")
                                         : QStringLiteral("%@ action items → Reminders"),
                      {QString::number(items_.size())});
}

QString AfterMeetingMenuModel::labelText() {
    return L10n::text(QStringLiteral("会后… / After the meeting…"));
}

QString AfterMeetingMenuModel::helpText() {
    return L10n::text(QStringLiteral(
        "行动项进提醒事项，笔记变邮件草稿 / Action items to Reminders, notes to an email draft"));
}

QString AfterMeetingMenuModel::accessibleName() {
    return L10n::text(QStringLiteral("会后 / After the meeting"));
}

void AfterMeetingMenuModel::refresh() {
    const QString notes = notes_();
    items_ = RemindersExport::actionItems(notes);
    // Notes of nothing but whitespace leave the mail entry disabled.
    mailEnabled_ = !notes.trimmed().isEmpty();
    emit itemsChanged();
}

void AfterMeetingMenuModel::sendToReminders() {
    // The export runs on after its task object is dropped.
    auto running = exportReminders();
    Q_UNUSED(running);
}

QCoro::Task<> AfterMeetingMenuModel::exportReminders() {
    // A second request during a running export returns here, so the items are not added twice.
    if (busy_) {
        co_return;
    }
    setBusy(true);
    // The model can be destroyed while the export waits. The guarded pointer turns null then, and
    // the coroutine leaves without touching a member.
    QPointer<AfterMeetingMenuModel> self(this);
    const QString note = L10n::pair(QStringLiteral("来自会议「%@」（%@）"),
                                    QStringLiteral("From the session \"%@\" (%@)"),
                                    {title_(), QStringLiteral("Corvela")});
    auto added = co_await RemindersExport::addReminders(items_, note, stores_());
    if (!self) {
        co_return;
    }
    // The message is set before busy is cleared, so listeners to busyChanged already find the
    // result. Success reports the number actually added, failure the error's own wording.
    setMessage(added ? Wording::pair(QStringLiteral("已添加 %@ 条到提醒事项"),
                                     QStringLiteral("%@ added to Reminders"),
                                     {QString::number(*added)})
                     : added.error().wording());
    setBusy(false);
}

void AfterMeetingMenuModel::mailNotes() {
    const QString title = title_();
    const QString subject =
        L10n::pair(QStringLiteral("会议纪要：%@"), QStringLiteral("Meeting notes: %@"), {title});
    // Dereferences the opener, so the model must have been built with one.
    RemindersExport::openMailDraft(subject, RemindersExport::mailBody(title, notes_()), *opener_);
}

void AfterMeetingMenuModel::dismissMessage() {
    setMessage(Wording());
}

void AfterMeetingMenuModel::setBusy(bool busy) {
    if (busy_ != busy) {
        busy_ = busy;
        emit busyChanged();
        // Sent as well so that anything listening to itemsChanged alone is updated when an export
        // starts or ends.
        emit itemsChanged();
    }
}

void AfterMeetingMenuModel::setMessage(const Wording& message) {
    // Setting an equal message emits nothing, so dismissing an already empty one is silent.
    if (message_ != message) {
        message_ = message;
        emit messageChanged();
    }
}

} // namespace corvela
