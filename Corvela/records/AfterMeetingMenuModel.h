#pragma once

#include "languages/Wording.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/reminders/ReminderStore.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace corvela {

// The state behind the "After the meeting…" menu beside a record: its two items (action
// items to reminders, notes to a mail draft), whether a reminders export runs, and the
// message of its alert. Texts are in the interface language. Lives on the main thread.
class AfterMeetingMenuModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool compact READ compact CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(int actionItemCount READ actionItemCount NOTIFY itemsChanged)
    Q_PROPERTY(QString remindersItemText READ remindersItemText NOTIFY itemsChanged)
    Q_PROPERTY(bool remindersEnabled READ remindersEnabled NOTIFY itemsChanged)
    Q_PROPERTY(bool mailEnabled READ mailEnabled NOTIFY itemsChanged)

public:
    using TextSource = std::function<QString()>;
    // Makes the store for one reminders export.
    using StoreMaker = std::function<std::shared_ptr<ReminderStore>()>;

    // `notes` and `title` are read each time they are needed.
    AfterMeetingMenuModel(TextSource notes, TextSource title, bool compact, StoreMaker stores,
                          std::shared_ptr<UrlOpener> opener, QObject* parent = nullptr);

    bool compact() const { return compact_; }
    bool busy() const { return busy_; }
    // In the interface language at the call.
    QString message() const { return message_.text(); }
    int actionItemCount() const { return int(items_.size()); }
    QString remindersItemText() const;
    bool remindersEnabled() const { return !items_.isEmpty() && !busy_; }
    bool mailEnabled() const { return mailEnabled_; }

    // "会后… / After the meeting…", its help text and the compact label's accessible name.
    static QString labelText();
    static QString helpText();
    static QString accessibleName();

    // Finds the action items of the current notes again; the menu calls it when it opens.
    Q_INVOKABLE void refresh();

    // Adds the action items as reminders; the outcome becomes the message.
    Q_INVOKABLE void sendToReminders();
    QCoro::Task<> exportReminders();

    // Opens a mail draft of the notes.
    Q_INVOKABLE void mailNotes();

    // The alert was dismissed.
    Q_INVOKABLE void dismissMessage();

signals:
    void busyChanged();
    void messageChanged();
    void itemsChanged();

private:
    void setBusy(bool busy);
    void setMessage(const Wording& message);

    TextSource notes_;
    TextSource title_;
    bool compact_;
    StoreMaker stores_;
    std::shared_ptr<UrlOpener> opener_;
    QStringList items_;
    bool mailEnabled_ = false;
    bool busy_ = false;
    Wording message_;
};

} // namespace corvela
