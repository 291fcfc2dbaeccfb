#pragma once

#include "platform/sound/SoundServer.h"

#include <memory>
#include <mutex>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;

namespace corvela {

// SoundServer on the PulseAudio client API. One threaded main loop (thread "pelnor-pulse")
// runs every callback of its streams; it and the connection are made on first use (nothing
// of the client library is loaded before), the connection made again when the server went
// away, so a restarted server is found by the next call.
//
// Thread safety: every call takes the main loop's lock; none may be made from a stream
// callback except destroying a stream.
class PulseSoundServer final : public SoundServer {
public:
    // `server` is a server address ("unix:/run/user/1000/pulse/native"); empty picks the
    // user's default. `clientName` is what the server shows for this program.
    explicit PulseSoundServer(std::string server = {}, std::string clientName = "Pelnor");
    ~PulseSoundServer() override;

    PulseSoundServer(const PulseSoundServer&) = delete;
    PulseSoundServer& operator=(const PulseSoundServer&) = delete;

    std::expected<std::vector<Source>, Error> sources() override;
    std::expected<Source, Error> source(const std::string& name) override;
    std::expected<std::optional<std::string>, Error> defaultSource() override;
    std::expected<std::optional<Output>, Error> defaultOutput() override;
    std::expected<std::unique_ptr<Stream>, Error> openRecord(RecordRequest request) override;
    std::expected<std::unique_ptr<Stream>, Error>
    openSilentPlayback(const std::string& sink) override;

private:
    class PulseStream;

    // The main loop, made and started on the first call once the client library is opened;
    // the library's failure when it cannot be.
    std::expected<pa_threaded_mainloop*, Error> loop();
    // Under the loop's lock: a ready connection, connecting first when needed.
    std::expected<pa_context*, Error> connected();
    Error contextError() const;

    std::string server_;
    std::string clientName_;
    std::once_flag loopMade_;
    pa_threaded_mainloop* loop_ = nullptr;
    std::string unloadable_;
    pa_context* context_ = nullptr;
};

} // namespace corvela
