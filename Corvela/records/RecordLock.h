#pragma once

#include <QString>

#include <mutex>

namespace corvela {

// Holds one saved record while its JSON and companion transcript are read, changed and
// written back, or moved away: every writer of a saved record's JSON holds it for that. An
// edit on the main thread and the vocabulary's pass on a worker then take turns, instead of
// the later write putting back what the earlier one had replaced.
//
// One lock per JSON path in the whole process, made on first use and dropped with its last
// holder. The thread that holds it may take it again (an edit holds it and calls the writer
// that takes it too). Any thread; held across file work only, never across an await or a
// wait for another thread, so a holder never waits for long.
class RecordLock {
public:
    // Waits until no other thread holds the record whose JSON is `json`, then holds it.
    explicit RecordLock(const QString& json);
    ~RecordLock();

    RecordLock(RecordLock&& other) noexcept;
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
    RecordLock& operator=(RecordLock&&) = delete;

private:
    QString key_;
    // None once moved from. The process-wide table owns it and keeps it while it is held.
    std::recursive_mutex* mutex_ = nullptr;
};

} // namespace corvela
