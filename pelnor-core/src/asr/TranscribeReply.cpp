/*
 * Makes sure the waiting side gets an outcome: armed_ marks the one object that must answer on
 * destruction, and moves pass that duty on.
 */
#include "asr/TranscribeReply.h"

#include <utility>

namespace pelnor {

TranscribeReply::TranscribeReply() = default;

TranscribeReply::TranscribeReply(TranscribeReply&& other) noexcept
    : promise_(other.promise_), armed_(std::exchange(other.armed_, false)) {}

TranscribeReply& TranscribeReply::operator=(TranscribeReply&& other) noexcept {
    if (this != &other) {
        // The reply being overwritten may still have a waiter, which is released before its
        // promise is replaced.
        if (armed_) {
            promise_.set(std::unexpected(std::nullopt));
        }
        promise_ = other.promise_;
        armed_ = std::exchange(other.armed_, false);
    }
    return *this;
}

TranscribeReply::~TranscribeReply() {
    // The first answer wins, so this only reaches a waiter that got no answer.
    if (armed_) {
        promise_.set(std::unexpected(std::nullopt));
    }
}

// armed_ stays set after an answer; the destructor's later set() then has no effect.
void TranscribeReply::text(std::string text) {
    promise_.set(std::move(text));
}

void TranscribeReply::error(std::string text) {
    promise_.set(std::unexpected(std::optional<std::string>(std::move(text))));
}

} // namespace pelnor
