/*
 * Answers a bind within the call itself: done runs before bind() returns, with the bound ids and
 * the names of the taken keys, or with the failure.
 */
#include "platform/shortcuts/FakeGlobalShortcuts.h"

namespace corvela {

void FakeGlobalShortcuts::bind(const std::vector<Key>& keys, Pressed pressed, Done done) {
    ++binds;
    asked = keys;
    Bound answer;
    // A failed bind leaves the bound ids and the handler of an earlier bind in place.
    if (failure) {
        answer.failure = failure;
    } else {
        for (const Key& key : keys) {
            if (taken.contains(key.id)) {
                answer.leftOut << keyName(key.letter);
            } else {
                answer.ids << key.id;
            }
        }
        bound = answer.ids;
        pressed_ = std::move(pressed);
    }
    done(answer);
}

void FakeGlobalShortcuts::unbind() {
    bound.clear();
    pressed_ = nullptr;
}

void FakeGlobalShortcuts::press(const QString& id) {
    if (pressed_ && bound.contains(id)) {
        pressed_(id);
    }
}

} // namespace corvela
