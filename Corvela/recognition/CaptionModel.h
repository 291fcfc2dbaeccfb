#pragma once

#include "recognition/CaptionLine.h"
#include "recognition/TranscriptQuote.h"
#include "runtime/Clock.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace corvela {

// The live transcript of the running session: the visible lines (at most 200: committed
// lines, status lines and at most one partial line, always last) and the archive of every
// committed line by id, with translations, times, speakers and the speaker slots' numbers,
// names and aliases.
//
// A plain value: copies are snapshots that later changes of the original do not touch. The
// clock that gives "now" for partial and commit moments is shared between copies. Nothing
// fails: updates for ids that are not archived are ignored. Not thread-safe; the session
// controller uses it on the main thread only.
class CaptionModel {
public:
    using Time = std::chrono::system_clock::time_point;

    struct VoiceHint {
        QString name;
        float similarity = 0;
        bool operator==(const VoiceHint&) const = default;
    };

    static constexpr size_t kMaxLines = 200;

    explicit CaptionModel(std::shared_ptr<pelnor::Clock> clock = pelnor::system_clock());

    std::vector<CaptionLine> lines;
    std::map<int, QString> archive;
    std::map<int, QString> translations;
    std::map<int, Time> times;
    std::map<int, Time> starts;
    std::optional<Time> partialSince;
    std::set<int> spoken;
    std::map<int, int> speakers;
    std::map<int, QString> speakerNames;
    std::map<int, QString> voiceGuess;
    std::map<int, VoiceHint> voiceHint;
    std::map<int, int> aliases;
    std::map<int, int> displayNumbers;
    int nextDisplayNumber = 1;
    bool partialActive = false;
    int nextId = 1;
    // The row key of the next visible line.
    std::uint64_t nextRow = 1;

    // Shows the recognizer's current partial text, in the partial line.
    void showPartial(const QString& text);
    // Commits a final text, turning the partial line (if any) into it; returns the new id.
    int commit(const QString& text);
    // Removes the partial line, if one shows.
    void dropPartial();
    // Adds a status line, before the partial line while one shows.
    void addStatus(const Wording& status);

    void setTranslation(int id, const QString& translation);
    void replaceText(int id, const QString& text);
    void setSpeaker(int id, int slot);

    void assignDisplayNumber(int slot);
    void detachAlias(int slot);
    // Merges `from` into `into`; returns how many archived lines changed speaker.
    int mergeSpeaker(int from, int into);
    // The slot's name through its alias chain (at most 8 steps), else "S" and its number.
    [[nodiscard]] QString speakerName(int slot) const;
    // "<speaker name>: " for a line with a speaker, else empty.
    [[nodiscard]] QString speakerPrefix(int id) const;
    [[nodiscard]] std::vector<int> slotsInDisplayOrder() const;

    // The archived transcript, one line per id in ascending order, without translations.
    [[nodiscard]] QString plainText() const;
    // The same with each translation on a line of its own after "  → ".
    [[nodiscard]] QString textWithTranslations() const;
    [[nodiscard]] QString lineText(int id) const;
    // The archived lines within `count` of the line nearest to `moment`; none when no line
    // has a time. Of two equally near lines the earlier id is the target.
    [[nodiscard]] std::optional<TranscriptQuote> quote(Time moment, int count) const;
    // Removes the committed lines that ended at or after `moment`; returns their ids, for the
    // other places that hold those lines.
    std::set<int> forget(Time moment);
    // Empties the transcript for a new session; ids continue and speaker names stay.
    void clear();

private:
    CaptionLine* newestLine(int id);
    void trim();

    std::shared_ptr<pelnor::Clock> clock_;
};

} // namespace corvela
