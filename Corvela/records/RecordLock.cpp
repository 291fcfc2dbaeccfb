#include "records/RecordLock.h"

#include <QDir>

#include <map>
#include <utility>

namespace corvela {

namespace {

struct Entry {
    std::recursive_mutex mutex;
    int holders = 0;
};

// The locks of the records held or waited for now, by JSON path; a map's entries stay where
// they are while others come and go.
struct Table {
    std::mutex mutex;
    std::map<QString, Entry> entries;
};

Table& table() {
    static Table locks;
    return locks;
}

} // namespace

RecordLock::RecordLock(const QString& json) : key_(QDir::cleanPath(json)) {
    {
        Table& locks = table();
        const std::scoped_lock guard(locks.mutex);
        Entry& entry = locks.entries[key_];
        ++entry.holders;
        mutex_ = &entry.mutex;
    }
    mutex_->lock();
}

RecordLock::RecordLock(RecordLock&& other) noexcept
    : key_(std::move(other.key_)), mutex_(std::exchange(other.mutex_, nullptr)) {}

RecordLock::~RecordLock() {
    if (!mutex_) {
        return;
    }
    mutex_->unlock();
    Table& locks = table();
    const std::scoped_lock guard(locks.mutex);
    const auto entry = locks.entries.find(key_);
    if (--entry->second.holders == 0) {
        locks.entries.erase(entry);
    }
}

} // namespace corvela
