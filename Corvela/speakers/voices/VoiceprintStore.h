#pragma once

#include "speakers/voices/Voiceprint.h"
#include "speakers/voices/VoiceprintMatch.h"

#include "runtime/Clock.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace corvela {

// The voiceprint library: the takes of every remembered voice in one file
// ("voiceprints.json" at the knowledge-base root, shared between devices through the sync
// folder), at most six per name, and every query and change made on it.
//
// A plain value, not shared: the session controller makes a fresh store for every change,
// loads it, changes it and saves it, on the main thread. A store whose file exists but
// could not be read is `unreadable`: it holds no prints and never writes, so a damaged or
// half-synced file is never replaced by a partial library. `clock` gives the time of new
// takes.
class VoiceprintStore {
public:
    enum class Failure { unreadable };

    struct SaveError {
        enum class Kind { unreadable, folder, encoding, write };
        Kind kind = Kind::write;
        QString description; // for the log and the status line
    };

    explicit VoiceprintStore(std::filesystem::path path,
                             std::shared_ptr<pelnor::Clock> clock = pelnor::system_clock());

    // The interface-language text of a failure.
    [[nodiscard]] static QString failureText(Failure failure);
    // The kind of device this system writes into new takes.
    static inline const QString thisDevice = QStringLiteral("Linux");

    const std::filesystem::path& path() const { return path_; }
    const std::vector<Voiceprint>& prints() const { return prints_; }
    bool unreadable() const { return unreadable_; }

    // Fills the prints from the file; never fails: a missing file is an empty library, a
    // file of zero bytes too, and any read or decoding problem makes the store unreadable.
    void load();

    // Copies the file as it stood to "voiceprints.prev.json" beside it, replacing that whole
    // (a failure to do so is ignored and leaves the earlier backup), then writes the prints
    // atomically: on failure the previous file stays. Fails with `unreadable` (touching nothing), a
    // folder, an encoding or a write error.
    [[nodiscard]] std::expected<void, SaveError> save();

    // The distinct names in the order of their first print.
    [[nodiscard]] QStringList names() const;
    // The prints that may be used for matching: a print is left out when an older print of
    // another name holds nearly the same voice (similarity 0.8 or more).
    [[nodiscard]] std::vector<Voiceprint> usablePrints() const;
    // The name of another person whose usable print the vector matches (0.8 or more).
    [[nodiscard]] std::optional<QString> voiceOwner(const std::vector<float>& vector,
                                                    const QString& otherThan) const;
    // Merges prints from elsewhere, skipping a print of a known name created less than 1 s
    // from one held; returns how many were appended.
    int add(const std::vector<Voiceprint>& prints);
    // Stores a new take, created now on this device, replacing the name's take of the same
    // session; refused, giving the owner's name, when the voice is another person's.
    [[nodiscard]] std::optional<QString> recordTake(const QString& name,
                                                    const std::vector<float>& vector,
                                                    double seconds,
                                                    const std::optional<QString>& project,
                                                    const std::optional<Voiceprint::Time>& session);
    void rename(const QString& from, const QString& to);
    void forget(const QString& name);
    void forgetAll();
    // Keeps the six newest takes of a name.
    void trim(const QString& name);

    // The best name for a voice among the prints, preferring a clear winner among
    // `preferred` names that lies close to the overall best; nullopt when no print has the
    // vector's length.
    [[nodiscard]] static std::optional<VoiceprintMatch>
    bestMatch(const std::vector<float>& vector, const std::vector<Voiceprint>& prints,
              const QStringList& preferred);

private:
    std::filesystem::path path_;
    std::shared_ptr<pelnor::Clock> clock_;
    std::vector<Voiceprint> prints_;
    bool unreadable_ = false;
};

} // namespace corvela
