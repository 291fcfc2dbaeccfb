/*
 * Answers which inputs exist and which one to use, from a held snapshot if there is one and
 * otherwise from the sound server. Server, snapshot and hold count sit in one process-wide cache
 * behind a mutex that is not recursive, so each function lets go of it before calling another that
 * locks it.
 */
#include "audio/AudioInputDevice.h"

#include "platform/sound/PulseSoundServer.h"

#include <QString>

#include <algorithm>
#include <mutex>

namespace corvela {

namespace {

struct DeviceCache {
    std::mutex lock;
    std::shared_ptr<SoundServer> server;
    std::optional<std::vector<AudioInputDevice>> heldList;
    std::optional<AudioInputDevice> heldDefault;
    int holdCount = 0;
};

DeviceCache& cache() {
    static DeviceCache instance;
    return instance;
}

std::vector<AudioInputDevice> listFromServer(SoundServer& server) {
    std::vector<AudioInputDevice> devices;
    auto sources = server.sources();
    if (!sources) {
        return devices;
    }
    for (const auto& source : *sources) {
        if (!source.isMonitor && source.channels >= 1) {
            devices.push_back(AudioInputDevice::of(source));
        }
    }
    return devices;
}

std::optional<AudioInputDevice> defaultFromServer(SoundServer& server) {
    auto name = server.defaultSource();
    // Two layers: the outer one is empty when the query failed, the inner one when the server
    // names no default.
    if (!name || !*name) {
        return std::nullopt;
    }
    auto source = server.source(**name);
    if (!source) {
        return std::nullopt;
    }
    return AudioInputDevice::of(*source);
}

} // namespace

AudioInputDevice AudioInputDevice::of(const SoundServer::Source& source) {
    return {source.index, source.name, source.description};
}

// The server object is made on first use; callers share ownership, so one they hold outlives a
// later useServer().
std::shared_ptr<SoundServer> AudioInputDevice::server() {
    std::lock_guard lock(cache().lock);
    if (!cache().server) {
        cache().server = std::make_shared<PulseSoundServer>();
    }
    return cache().server;
}

void AudioInputDevice::useServer(std::shared_ptr<SoundServer> server) {
    std::lock_guard lock(cache().lock);
    cache().server = std::move(server);
}

std::vector<AudioInputDevice> AudioInputDevice::available() {
    {
        std::lock_guard lock(cache().lock);
        if (cache().heldList) {
            return *cache().heldList;
        }
    }
    // The block above has released the lock, which server() takes again; holding it here would
    // deadlock.
    return listFromServer(*server());
}

std::optional<AudioInputDevice> AudioInputDevice::systemDefault() {
    {
        std::lock_guard lock(cache().lock);
        // heldList marks the snapshot as present, so a held answer of no default is returned as
        // such.
        if (cache().heldList) {
            return cache().heldDefault;
        }
    }
    return defaultFromServer(*server());
}

std::optional<AudioInputDevice> AudioInputDevice::choose(const std::string& savedUid) {
    const auto list = available();
    if (!savedUid.empty()) {
        auto it = std::ranges::find(list, savedUid, &AudioInputDevice::uid);
        if (it != list.end()) {
            return *it;
        }
    }
    auto loopback = std::ranges::find_if(list, [](const AudioInputDevice& device) {
        return QString::fromStdString(device.name).toLower().contains(QLatin1String("blackhole"));
    });
    if (loopback != list.end()) {
        return *loopback;
    }
    return systemDefault();
}

void AudioInputDevice::holdSnapshot() {
    // Read before locking because both calls take the lock themselves; the results are dropped
    // when a hold already exists.
    auto list = available();
    auto fallback = systemDefault();
    std::lock_guard lock(cache().lock);
    if (cache().holdCount == 0) {
        cache().heldList = std::move(list);
        cache().heldDefault = std::move(fallback);
    }
    ++cache().holdCount;
}

void AudioInputDevice::releaseSnapshot() {
    std::lock_guard lock(cache().lock);
    // The last hold drops the snapshot; a release without a hold leaves the count at 0.
    if (cache().holdCount <= 1) {
        cache().heldList.reset();
        cache().heldDefault.reset();
    }
    cache().holdCount = std::max(cache().holdCount - 1, 0);
}

} // namespace corvela
