#pragma once

#include <QString>

#include <expected>

namespace corvela {

// Where action items go as reminders: reminders are saved one by one and handed over
// together by commit(). The Linux backend is IcsReminderStore (a calendar file that the
// desktop's calendar program opens); tests use FakeReminderStore. One store serves one export,
// from one thread at a time, away from the main thread (calls may block).
class ReminderStore {
public:
    virtual ~ReminderStore() = default;

    // Whether reminders can be handed over at all.
    [[nodiscard]] virtual bool hasAccess() = 0;

    // Adds a reminder with `title` and `notes`; nothing leaves before commit(). Fails with a
    // description of what went wrong.
    [[nodiscard]] virtual std::expected<void, QString> save(const QString& title,
                                                            const QString& notes) = 0;

    // Hands over every saved reminder. Fails with a description of what went wrong.
    [[nodiscard]] virtual std::expected<void, QString> commit() = 0;
};

} // namespace corvela
