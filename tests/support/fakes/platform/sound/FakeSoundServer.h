#pragma once

#include "platform/sound/SoundServer.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace corvela {

// A sound server in memory, for tests. The test sets its sources and default output, and
// drives the streams it opened: pushes frames into them or ends them, on the test's thread.
// Opens can be made to fail or to wait until the test lets them through.
//
// Thread safety: every member may be called from any thread.
class FakeSoundServer final : public SoundServer {
public:
    std::expected<std::vector<Source>, Error> sources() override;
    std::expected<Source, Error> source(const std::string& name) override;
    std::expected<std::optional<std::string>, Error> defaultSource() override;
    std::expected<std::optional<Output>, Error> defaultOutput() override;
    std::expected<std::unique_ptr<Stream>, Error> openRecord(RecordRequest request) override;
    std::expected<std::unique_ptr<Stream>, Error>
    openSilentPlayback(const std::string& sink) override;

    void setSources(std::vector<Source> sources);
    void setDefaultSource(std::optional<std::string> name);
    void setDefaultOutput(std::optional<Output> output);
    // While set, every call fails with this error, as with no server at all.
    void setDown(std::optional<Error> error);
    // The next opens of a stream on `source` fail with `error`.
    void failOpen(const std::string& source, Error error);
    // Opens on `source` wait until release(source).
    void holdOpen(const std::string& source);
    void release(const std::string& source);
    // Waits until an open on `source` is waiting in holdOpen.
    void waitUntilHeld(const std::string& source);

    // Whether a record stream on `source` is open (not destroyed, not ended).
    [[nodiscard]] bool isOpen(const std::string& source) const;
    // The request of the open stream on `source`.
    [[nodiscard]] RecordRequest request(const std::string& source) const;
    // Hands `frames` interleaved frames to the open stream on `source`; false when none.
    bool push(const std::string& source, const std::vector<float>& interleaved);
    // Ends the open stream on `source` with `error`.
    void end(const std::string& source, Error error);
    // How many silent playback streams are open, and how many record streams were opened.
    [[nodiscard]] int silentPlaybacks() const;
    [[nodiscard]] int opens(const std::string& source) const;

private:
    class FakeStream;
    struct Open {
        RecordRequest request;
        FakeStream* stream = nullptr;
        bool ended = false;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Source> sources_;
    std::optional<std::string> defaultSource_;
    std::optional<Output> defaultOutput_;
    std::optional<Error> down_;
    std::map<std::string, Error> failures_;
    std::map<std::string, bool> held_;
    std::map<std::string, bool> waiting_;
    std::map<std::string, Open> open_;
    std::map<std::string, int> opens_;
    int silentPlaybacks_ = 0;
};

} // namespace corvela
