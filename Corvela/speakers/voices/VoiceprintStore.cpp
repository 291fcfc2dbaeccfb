/*
 * Holds the voiceprints in one in-memory list, reads and writes that list as a JSON file, and
 * answers whose voice a vector is. load replaces the list, the changing methods touch memory only,
 * and save writes it out, so a change goes load, change, save; saving without loading first would
 * replace the file with only the new prints. Names passed to the changing methods are brought to
 * one Unicode form and then compared by plain equality. When load sets unreadable_, the list stays
 * empty and save refuses to write.
 */
#include "speakers/voices/VoiceprintStore.h"

#include "speakers/voices/CosineSimilarity.h"
#include "speakers/voices/VoiceprintFile.h"

#include "languages/L10n.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <map>
#include <system_error>

namespace corvela {

namespace {

constexpr std::size_t takesPerName = 6;
// Decides both which prints are shadowed and who owns a voice.
constexpr float sameVoice = 0.8f;
// These three limits apply only when bestMatch weighs a preferred name against the overall best.
constexpr float preferredLeast = 0.6f;
constexpr float preferredMargin = 0.15f;
constexpr float preferredSlack = 0.05f;

// An accented letter can be one code point or a letter plus a combining mark; without one common
// form the same name could count as two.
QString nfc(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Similar in the file's sense: equal, non-zero lengths and a similarity of 0.8 or more.
bool sameVoiceAs(const std::vector<float>& a, const std::vector<float>& b) {
    // Vectors that give no similarity count as different voices.
    const auto similarity = cosineSimilarity(a, b);
    return similarity && *similarity >= sameVoice;
}

struct Ranked {
    QString name;
    float score = 0;
};

// Expects the list sorted with the highest score first. Scores 0.9 and 0.7 give a margin of 0.2.
std::optional<VoiceprintMatch> answer(const std::vector<Ranked>& ranked) {
    if (ranked.empty()) {
        return std::nullopt;
    }
    // −1 is the lowest possible cosine, so a lone name at 0.62 gets a margin of 1.62 and passes
    // the margin limit.
    const float runnerUp = ranked.size() > 1 ? ranked[1].score : -1.0f;
    return VoiceprintMatch{ranked[0].name, ranked[0].score, ranked[0].score - runnerUp};
}

} // namespace

VoiceprintStore::VoiceprintStore(std::filesystem::path path, std::shared_ptr<pelnor::Clock> clock)
    : path_(std::move(path)), clock_(std::move(clock)) {}

QString VoiceprintStore::failureText(Failure) {
    return L10n::text(QString::fromUtf8("声纹文件暂时读不到（可能还在从同步文件夹同步）/ the "
                                        "voiceprint file cannot be read right now (it may still "
                                        "be syncing from the sync folder)"));
}

void VoiceprintStore::load() {
    prints_.clear();
    unreadable_ = false;
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) {
        // Anything but a plain "not there" means the file may exist: do not treat it as an
        // empty library that a save could then write over. A link whose target is missing
        // (a sync folder not mounted yet) may come back too.
        std::error_code linkError;
        // exists follows a link and reports false when the target is missing; is_symlink looks at
        // the link itself and so still finds it.
        unreadable_ = (static_cast<bool>(error) && error != std::errc::no_such_file_or_directory) ||
                      std::filesystem::is_symlink(path_, linkError);
        return;
    }
    QFile file(pathText(path_));
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so a failed read would otherwise pass for a
    // short or empty file.
    if (file.error() != QFileDevice::NoError) {
        unreadable_ = true;
        return;
    }
    // Must come before decoding: zero bytes are not JSON and would make the store unreadable.
    if (bytes.isEmpty()) {
        return;
    }
    auto decoded = VoiceprintFile::decode(bytes);
    if (!decoded) {
        unreadable_ = true;
        return;
    }
    prints_ = std::move(*decoded);
}

std::expected<void, VoiceprintStore::SaveError> VoiceprintStore::save() {
    if (unreadable_) {
        return std::unexpected(
            SaveError{SaveError::Kind::unreadable, failureText(Failure::unreadable)});
    }
    std::error_code error;
    const auto folder = path_.parent_path();
    // A bare file name has no parent folder to create.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            return std::unexpected(
                SaveError{SaveError::Kind::folder, QString::fromStdString(error.message()) +
                                                       QStringLiteral(": ") + pathText(folder)});
        }
    }
    // Encoding comes before either file is opened, so a print that cannot be encoded leaves both
    // the file and its backup as they were.
    auto text = VoiceprintFile::encode(prints_);
    if (!text) {
        return std::unexpected(SaveError{SaveError::Kind::encoding, text.error()});
    }
    // The backup is replaced whole as well: a copy the disk has no room for leaves the
    // earlier backup, never one cut short.
    if (QFile current(pathText(path_)); current.open(QIODevice::ReadOnly)) {
        const QByteArray earlier = current.readAll();
        QSaveFile backup(pathText(folder / "voiceprints.prev.json"));
        if (backup.open(QIODevice::WriteOnly) && backup.write(earlier) == earlier.size()) {
            (void)backup.commit();
        }
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit; a failure in any
    // of the three steps leaves the old file.
    QSaveFile file(pathText(path_));
    if (!file.open(QIODevice::WriteOnly) || file.write(*text) != text->size() || !file.commit()) {
        return std::unexpected(SaveError{SaveError::Kind::write, file.errorString()});
    }
    return {};
}

QStringList VoiceprintStore::names() const {
    QStringList names;
    for (const auto& print : prints_) {
        if (!names.contains(print.name)) {
            names.append(print.name);
        }
    }
    return names;
}

std::vector<Voiceprint> VoiceprintStore::usablePrints() const {
    std::vector<Voiceprint> usable;
    for (const auto& print : prints_) {
        // Compares against all prints, shadowed ones included: if B resembles the older A, and C
        // resembles the older B but not A, both B and C are left out. With equal creation times
        // neither print shadows the other.
        const bool shadowed = std::any_of(prints_.begin(), prints_.end(), [&](const Voiceprint& q) {
            return q.name != print.name && q.created < print.created &&
                   sameVoiceAs(q.vector, print.vector);
        });
        if (!shadowed) {
            usable.push_back(print);
        }
    }
    return usable;
}

// Returns the first match in list order, not the closest one. A shadowed print cannot claim a
// voice.
std::optional<QString> VoiceprintStore::voiceOwner(const std::vector<float>& vector,
                                                   const QString& otherThan) const {
    const QString own = nfc(otherThan);
    for (const auto& print : usablePrints()) {
        if (print.name != own && sameVoiceAs(print.vector, vector)) {
            return print.name;
        }
    }
    return std::nullopt;
}

int VoiceprintStore::add(const std::vector<Voiceprint>& prints) {
    int appended = 0;
    QStringList given;
    for (Voiceprint print : prints) {
        print.name = nfc(print.name);
        if (!given.contains(print.name)) {
            given.append(print.name);
        }
        // Looks in the growing list, so duplicates within the given batch are skipped too.
        const bool known = std::any_of(prints_.begin(), prints_.end(), [&](const Voiceprint& p) {
            return p.name == print.name && Voiceprint::sameTime(p.created, print.created);
        });
        if (!known) {
            prints_.push_back(std::move(print));
            ++appended;
        }
    }
    // Trimming waits until everything is appended. The returned count is taken before it: two new
    // takes for a name that holds six return 2, yet six remain.
    for (const QString& name : given) {
        trim(name);
    }
    return appended;
}

std::optional<QString> VoiceprintStore::recordTake(const QString& name,
                                                   const std::vector<float>& vector, double seconds,
                                                   const std::optional<QString>& project,
                                                   const std::optional<Voiceprint::Time>& session) {
    const QString own = nfc(name);
    // Checked before anything is erased, so a refused take leaves the session's earlier take in
    // place.
    if (auto owner = voiceOwner(vector, own)) {
        return owner;
    }
    // Without a session nothing is replaced, and takes held without a session are never erased
    // here.
    if (session) {
        std::erase_if(prints_, [&](const Voiceprint& print) {
            return print.name == own && print.session &&
                   Voiceprint::sameTime(*print.session, *session);
        });
    }
    prints_.push_back(Voiceprint{.name = own,
                                 .vector = vector,
                                 .seconds = seconds,
                                 .created = clock_->wall(),
                                 .device = thisDevice,
                                 .project = project,
                                 .session = session});
    trim(own);
    return std::nullopt;
}

void VoiceprintStore::rename(const QString& from, const QString& to) {
    const QString old = nfc(from);
    const QString renamed = nfc(to);
    for (auto& print : prints_) {
        if (print.name == old) {
            print.name = renamed;
        }
    }
    // Both names' takes are now one set: four renamed onto five make nine, and the three oldest
    // go.
    trim(renamed);
}

void VoiceprintStore::forget(const QString& name) {
    const QString gone = nfc(name);
    std::erase_if(prints_, [&](const Voiceprint& print) { return print.name == gone; });
}

// Clears memory only; the file keeps its prints until save, and an unreadable store stays
// unreadable.
void VoiceprintStore::forgetAll() {
    prints_.clear();
}

void VoiceprintStore::trim(const QString& name) {
    const QString own = nfc(name);
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < prints_.size(); ++i) {
        if (prints_[i].name == own) {
            positions.push_back(i);
        }
    }
    if (positions.size() <= takesPerName) {
        return;
    }
    // Sorts positions rather than prints, so the list keeps its order, on which names and
    // voiceOwner depend. Of takes with equal times, the earlier in the list is dropped first.
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        return prints_[a].created < prints_[b].created;
    });
    std::vector<bool> drop(prints_.size(), false);
    // The early return above keeps this unsigned subtraction from wrapping; eight takes drop the
    // two oldest.
    for (std::size_t i = 0; i < positions.size() - takesPerName; ++i) {
        drop[positions[i]] = true;
    }
    std::vector<Voiceprint> kept;
    for (std::size_t i = 0; i < prints_.size(); ++i) {
        if (!drop[i]) {
            kept.push_back(std::move(prints_[i]));
        }
    }
    prints_ = std::move(kept);
}

std::optional<VoiceprintMatch> VoiceprintStore::bestMatch(const std::vector<float>& vector,
                                                          const std::vector<Voiceprint>& prints,
                                                          const QStringList& preferred) {
    std::map<QString, float> scores;
    for (const auto& print : prints) {
        // Skipped before the map is touched, so a name with no comparable print gets no score at
        // all.
        if (print.vector.size() != vector.size()) {
            continue;
        }
        const float similarity = similarityOrMinusOne(vector, print.vector);
        const auto [it, inserted] = scores.emplace(print.name, similarity);
        if (!inserted) {
            // A name scores by its closest take, not by an average.
            it->second = std::max(it->second, similarity);
        }
    }
    std::vector<Ranked> ranked;
    for (const auto& [name, score] : scores) {
        ranked.push_back(Ranked{name, score});
    }
    // The map is in ascending name order already, so a stable sort keeps ties by name.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
    const auto overall = answer(ranked);
    if (!preferred.isEmpty() && overall) {
        QStringList wanted;
        for (const QString& name : preferred) {
            wanted.append(nfc(name));
        }
        std::vector<Ranked> chosen;
        std::copy_if(ranked.begin(), ranked.end(), std::back_inserter(chosen),
                     [&](const Ranked& r) { return wanted.contains(r.name); });
        const auto pick = answer(chosen);
        // The margin here is the lead over other preferred names only. With A at 0.82 overall and
        // preferred B at 0.79 and C at 0.60, B wins: its margin is 0.19 and it trails A by 0.03.
        // At 0.76 it would trail by 0.06 and A would stay.
        if (pick && pick->similarity >= preferredLeast && pick->margin >= preferredMargin &&
            overall->similarity - pick->similarity < preferredSlack) {
            return pick;
        }
    }
    return overall;
}

} // namespace corvela
