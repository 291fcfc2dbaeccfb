#pragma once

#include "languages/Wording.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/reminders/ReminderStore.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <memory>
#include <optional>

namespace corvela {

// After a meeting: the action items of its notes go to a reminder list, one reminder each,
// and the notes go to a mail draft. The notes are the Markdown of the notes engine:
// headings, list items, bold labels and time links ("[09:30](pelnor://t/…)").
//
// The text functions are pure and may run on any thread. addReminders() is a coroutine for
// the main thread; the store's work runs on the thread pool.
class RemindersExport {
public:
    // Why reminders could not be added: no access to a reminder list, or the store's error.
    struct Failure {
        enum class Kind { denied, store };

        Kind kind = Kind::denied;
        QString storeError;

        // The text to show, in the interface language.
        QString localizedDescription() const;
        // The same as what it means, worded when shown.
        Wording wording() const;
    };

    // The action items of `notes`, in order of first appearance, cleaned, without empty
    // items and duplicates: list items under a heading that names to-dos or actions, and
    // anywhere else list items that begin with an action marker ("**Action:**", "待办：" …).
    static QStringList actionItems(const QString& notes);

    // The text after a list marker ("- ", "* ", "• " or "1. ") of a trimmed line; nothing
    // when the line is not a list item.
    static std::optional<QString> listItemText(const QString& line);

    // `item` without time links, bracketed clock times and "**", trimmed of blanks and of
    // the commas and semicolons at its ends.
    static QString cleanItem(const QString& item);

    // Saves one reminder per item with `note` as its notes, then commits them together.
    // Fails with denied when the store has no access, or with the store's error at the
    // first failed save (nothing is committed then) or a failed commit. Yields the number
    // of items added.
    static QCoro::Task<std::expected<int, Failure>>
    addReminders(QStringList items, QString note, std::shared_ptr<ReminderStore> store);

    // The mail body: the title, the notes without a leading italic status line, with time
    // links as their clock text and without "**", and the "— Corvela" signature.
    static QString mailBody(const QString& title, const QString& notes);

    // "mailto:?subject=…&body=…", every value percent-encoded, the body cut to its first
    // 6000 characters so the link stays within what mail programs accept.
    static QUrl mailDraftUrl(const QString& subject, const QString& body);

    // Opens the mail draft with the desktop's mail program; a failure is not reported.
    static void openMailDraft(const QString& subject, const QString& body, UrlOpener& opener);
};

} // namespace corvela
