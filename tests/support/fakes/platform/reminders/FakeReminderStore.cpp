/*
 * Stores reminders in memory behind one mutex, and returns an error where the test planted one.
 * save() appends and commit() only sets a flag, so saved() also shows reminders that were never
 * committed.
 */
#include "platform/reminders/FakeReminderStore.h"

namespace corvela {

bool FakeReminderStore::hasAccess() {
    std::lock_guard lock(mutex_);
    return access_;
}

std::expected<void, QString> FakeReminderStore::save(const QString& title, const QString& notes) {
    std::lock_guard lock(mutex_);
    // The index is the number of reminders already stored: failSaveAt(2, e) lets two saves through
    // and fails the third. A failed save stores nothing, so the count stays at 2 and later saves
    // fail too.
    if (failSave_ && failSave_->first == int(saved_.size())) {
        return std::unexpected(failSave_->second);
    }
    saved_.emplace_back(title, notes);
    return {};
}

std::expected<void, QString> FakeReminderStore::commit() {
    std::lock_guard lock(mutex_);
    if (failCommit_) {
        return std::unexpected(*failCommit_);
    }
    committed_ = true;
    return {};
}

void FakeReminderStore::setAccess(bool access) {
    std::lock_guard lock(mutex_);
    access_ = access;
}

void FakeReminderStore::failSaveAt(int index, QString error) {
    std::lock_guard lock(mutex_);
    failSave_ = std::pair(index, std::move(error));
}

void FakeReminderStore::failCommit(QString error) {
    std::lock_guard lock(mutex_);
    failCommit_ = std::move(error);
}

std::vector<std::pair<QString, QString>> FakeReminderStore::saved() const {
    std::lock_guard lock(mutex_);
    return saved_;
}

bool FakeReminderStore::committed() const {
    std::lock_guard lock(mutex_);
    return committed_;
}

} // namespace corvela
