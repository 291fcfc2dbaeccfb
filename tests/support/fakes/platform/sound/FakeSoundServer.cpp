/*
 * Plays a sound server from maps keyed by source name, all under one mutex. openRecord() counts
 * the attempt, waits if the source is held, then uses up a planted failure or registers the new
 * stream; push() and end() find that entry and call the request's callbacks. A stream points back
 * to the server and takes its own entry out when destroyed, so the server must outlive its
 * streams.
 */
#include "platform/sound/FakeSoundServer.h"

#include <algorithm>

namespace corvela {

class FakeSoundServer::FakeStream final : public SoundServer::Stream {
public:
    FakeStream(FakeSoundServer* server, std::string source, bool playback)
        : server_(server), source_(std::move(source)), playback_(playback) {}

    ~FakeStream() override {
        std::lock_guard lock(server_->mutex_);
        if (playback_) {
            --server_->silentPlaybacks_;
            return;
        }
        // A later open on the same source replaces the map entry, so an older stream may find a
        // newer one under its name; the pointer check keeps it from erasing that one.
        auto it = server_->open_.find(source_);
        if (it != server_->open_.end() && it->second.stream == this) {
            server_->open_.erase(it);
        }
    }

    bool ended() const override {
        std::lock_guard lock(server_->mutex_);
        auto it = server_->open_.find(source_);
        return it == server_->open_.end() || it->second.stream != this || it->second.ended;
    }

private:
    FakeSoundServer* server_;
    std::string source_;
    bool playback_;
};

std::expected<std::vector<SoundServer::Source>, SoundServer::Error> FakeSoundServer::sources() {
    std::lock_guard lock(mutex_);
    if (down_) {
        return std::unexpected(*down_);
    }
    return sources_;
}

std::expected<SoundServer::Source, SoundServer::Error>
FakeSoundServer::source(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (down_) {
        return std::unexpected(*down_);
    }
    auto it = std::ranges::find(sources_, name, &Source::name);
    if (it == sources_.end()) {
        return std::unexpected(Error{kNoEntity, "No such entity"});
    }
    return *it;
}

std::expected<std::optional<std::string>, SoundServer::Error> FakeSoundServer::defaultSource() {
    std::lock_guard lock(mutex_);
    if (down_) {
        return std::unexpected(*down_);
    }
    return defaultSource_;
}

std::expected<std::optional<SoundServer::Output>, SoundServer::Error>
FakeSoundServer::defaultOutput() {
    std::lock_guard lock(mutex_);
    if (down_) {
        return std::unexpected(*down_);
    }
    return defaultOutput_;
}

std::expected<std::unique_ptr<SoundServer::Stream>, SoundServer::Error>
FakeSoundServer::openRecord(RecordRequest request) {
    std::unique_lock lock(mutex_);
    if (down_) {
        return std::unexpected(*down_);
    }
    const std::string source = request.source;
    // Counted before the hold and the failure check, so opens() includes attempts that wait or
    // fail, but not those refused because the server is down.
    ++opens_[source];
    if (held_[source]) {
        // The flag is set before the notify so that waitUntilHeld() sees it; the wait then gives
        // up the mutex, without which release() could not get in.
        waiting_[source] = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_[source]; });
        waiting_[source] = false;
    }
    // Looked up after the hold, so a failure planted while the open waits still takes effect. It
    // is erased on use: one failOpen() fails one open.
    if (auto it = failures_.find(source); it != failures_.end()) {
        Error error = it->second;
        failures_.erase(it);
        return std::unexpected(error);
    }
    auto stream = std::make_unique<FakeStream>(this, source, false);
    open_[source] = Open{std::move(request), stream.get(), false};
    return stream;
}

std::expected<std::unique_ptr<SoundServer::Stream>, SoundServer::Error>
FakeSoundServer::openSilentPlayback(const std::string& sink) {
    std::lock_guard lock(mutex_);
    if (down_) {
        return std::unexpected(*down_);
    }
    ++silentPlaybacks_;
    return std::make_unique<FakeStream>(this, sink, true);
}

void FakeSoundServer::setSources(std::vector<Source> sources) {
    std::lock_guard lock(mutex_);
    sources_ = std::move(sources);
}

void FakeSoundServer::setDefaultSource(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    defaultSource_ = std::move(name);
}

void FakeSoundServer::setDefaultOutput(std::optional<Output> output) {
    std::lock_guard lock(mutex_);
    defaultOutput_ = std::move(output);
}

void FakeSoundServer::setDown(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    down_ = std::move(error);
}

void FakeSoundServer::failOpen(const std::string& source, Error error) {
    std::lock_guard lock(mutex_);
    failures_[source] = std::move(error);
}

void FakeSoundServer::holdOpen(const std::string& source) {
    std::lock_guard lock(mutex_);
    held_[source] = true;
}

void FakeSoundServer::release(const std::string& source) {
    std::lock_guard lock(mutex_);
    held_[source] = false;
    // Waiters for all sources share this condition variable, so all are woken and each checks its
    // own source again.
    changed_.notify_all();
}

void FakeSoundServer::waitUntilHeld(const std::string& source) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_[source]; });
}

bool FakeSoundServer::isOpen(const std::string& source) const {
    std::lock_guard lock(mutex_);
    auto it = open_.find(source);
    return it != open_.end() && !it->second.ended;
}

SoundServer::RecordRequest FakeSoundServer::request(const std::string& source) const {
    std::lock_guard lock(mutex_);
    auto it = open_.find(source);
    return it != open_.end() ? it->second.request : RecordRequest{};
}

bool FakeSoundServer::push(const std::string& source, const std::vector<float>& interleaved) {
    // The callback is copied out and called without the mutex, because it may call back into the
    // server or destroy the stream; both lock the mutex, which is not recursive.
    std::function<void(const float*, std::size_t)> onFrames;
    std::size_t channels = 1;
    {
        std::lock_guard lock(mutex_);
        auto it = open_.find(source);
        if (it == open_.end() || it->second.ended) {
            return false;
        }
        onFrames = it->second.request.onFrames;
        // At least 1, so that a request with zero channels does not divide by zero below. With 2
        // channels, 960 samples are handed over as 480 frames.
        channels = std::max<std::size_t>(it->second.request.channels, 1);
    }
    if (onFrames) {
        onFrames(interleaved.data(), interleaved.size() / channels);
    }
    return true;
}

void FakeSoundServer::end(const std::string& source, Error error) {
    std::function<void(const Error&)> onEnded;
    {
        std::lock_guard lock(mutex_);
        auto it = open_.find(source);
        if (it == open_.end() || it->second.ended) {
            return;
        }
        // Marked before the callback runs, so that isOpen() is already false inside it and a
        // second end() returns early. The entry itself stays until the stream is destroyed or
        // replaced.
        it->second.ended = true;
        onEnded = it->second.request.onEnded;
    }
    if (onEnded) {
        onEnded(error);
    }
}

int FakeSoundServer::silentPlaybacks() const {
    std::lock_guard lock(mutex_);
    return silentPlaybacks_;
}

int FakeSoundServer::opens(const std::string& source) const {
    std::lock_guard lock(mutex_);
    auto it = opens_.find(source);
    return it != opens_.end() ? it->second : 0;
}

} // namespace corvela
