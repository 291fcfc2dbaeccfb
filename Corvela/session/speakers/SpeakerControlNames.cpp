// The speakers concern's corrections: renames, merges, the user's relabels of lines and the
// voice follow-up of a relabel.
#include "session/speakers/SpeakerControl.h"

#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "languages/TextTrim.h"
#include "recognition/ModelStore.h"
#include "runtime/Runtime.h"
#include "session/Services.h"
#include "session/live/CaptionControl.h"
#include "session/live/RecognizerControl.h"
#include "session/live/SessionControl.h"
#include "session/notes/NotesControl.h"
#include "session/speakers/VoiceControl.h"

namespace corvela {
namespace {

// Divides sample counts into seconds: a range of 24,000 samples is 24,000 / 16,000 = 1.5 s.
constexpr double kSampleRate = 16'000.0;
constexpr double kRelabelEmbeddingSeconds = 1.5;

} // namespace

// Every lookup and edit here uses root(slot), so the name is stored under the root and not under
// the number passed in. A name that another slot already carries turns the rename into a merge;
// otherwise captions, notes, voices and recognizer are told in turn.
void SpeakerControl::renameSpeaker(int slot, const QString& name) {
    const int r = root(slot);
    const QString trimmed = trimBlanks(name);
    // A blank name takes the stored name away and does nothing more: notes, guesses and hints stay
    // as they are.
    if (trimmed.isEmpty()) {
        captions_.editCaptions([&](CaptionModel& captions) { captions.speakerNames.erase(r); });
        return;
    }
    // If slot 2 is renamed to "Anna" while slot 0 carries "Anna", slot 2 is merged into slot 0.
    // The return right after it also ends the walk over speakerNames, which the merge may change.
    for (const auto& [other, carried] : captions_.captions().speakerNames) {
        if (other != r && carried == trimmed) {
            mergeSpeakers(r, other);
            return;
        }
    }
    // Read before the edit: afterwards the slot carries the new name, and the notes could no
    // longer be searched for the old one.
    const QString oldName = captions_.captions().speakerName(r);
    captions_.editCaptions([&](CaptionModel& captions) {
        captions.speakerNames[r] = trimmed;
        passRenameToNotes(oldName, trimmed);
        // A guess or hint about who this is has no use once the slot has a name of its own.
        captions.voiceGuess.erase(r);
        captions.voiceHint.erase(r);
    });
    if (voices_) {
        voices_->rememberSpeakerName(trimmed, std::nullopt);
    }
    // A new name may tell which calendar event this is.
    emit speakerNamed();
    // The local recognizer learns the name.
    recognizer_.refreshRecognizerContext();
}

// Joins the roots of both slots, so two slots that already share a root are left alone. The
// captions change first, then the notes take over the surviving name, and the splitter hears of it
// last.
void SpeakerControl::mergeSpeakers(int from, int into) {
    const int f = root(from);
    const int i = root(into);
    if (f == i) {
        return;
    }
    // Has to be read before the captions are merged, while slot f still has its own name; newName
    // is read after the merge, to get the name that results from it.
    const QString oldName = captions_.captions().speakerName(f);
    int moved = 0;
    captions_.editCaptions([&](CaptionModel& captions) { moved = captions.mergeSpeaker(f, i); });
    const QString newName = captions_.captions().speakerName(i);
    passRenameToNotes(oldName, newName);
    splitter_.merge(f, i);
    services_.logInfo(
        QStringLiteral("[speaker] merged %1 into %2 (%3 lines)").arg(f).arg(i).arg(moved));
}

// Carries a changed name into the notes, the questions and the held caption text. An unchanged
// name, or an old name of at most one character, is not passed on, so the text keeps it.
void SpeakerControl::passRenameToNotes(const QString& oldName, const QString& newName) {
    if (oldName == newName || oldName.size() <= 1) {
        return;
    }
    const std::string from = oldName.toStdString();
    const std::string to = newName.toStdString();
    notes_.notes()->rename_speaker(from, to);
    notes_.questions()->rename_speaker(from, to);
    // Taken after the rename, so the published markdown already has the new name.
    notes_.setNotesMarkdown(QString::fromStdString(notes_.notes()->markdown()));
    // The colon and blank belong to the prefix, so renaming "Ann" looks for "Ann: " and does not
    // match a line that starts with "Anna: ".
    captions_.renameHeldPrefixes(oldName + QStringLiteral(": "), newName + QStringLiteral(": "));
    services_.logInfo(
        QStringLiteral("[speaker] renamed in the notes and questions of this session"));
}

// Answers beforehand whether renameSpeaker would merge: same trimming, same exact comparison, but
// nothing is changed. A blank name matches no slot, and the slot's own root does not count as
// another one.
std::optional<int> SpeakerControl::otherSlotNamed(const QString& name, int slot) const {
    const int r = root(slot);
    const QString trimmed = trimBlanks(name);
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    for (const auto& [other, carried] : captions_.captions().speakerNames) {
        if (carried == trimmed && other != r) {
            return other;
        }
    }
    return std::nullopt;
}

// Compares roots and not raw slots, so lines filed under different slots with the same root are
// counted together.
int SpeakerControl::lineCount(int slot) const {
    const int r = root(slot);
    return static_cast<int>(std::ranges::count_if(
        captions_.captions().speakers, [&](const auto& entry) { return root(entry.second) == r; }));
}

// Acts on two slots that were found to be one voice. With different names on both they stay apart;
// if one or both have no name, or the names are equal, they are merged.
void SpeakerControl::joinOneVoice(int from, int into) {
    const int f = root(from);
    const int i = root(into);
    // The two already share a root, so captions and notes need no change and the splitter alone is
    // told.
    if (f == i) {
        splitter_.merge(from, into);
        return;
    }
    const auto& names = captions_.captions().speakerNames;
    const auto first = names.find(f);
    const auto second = names.find(i);
    // Differing names outweigh the similar voices: the pair is noted as declined and the user gets
    // a status line, but no line moves.
    if (first != names.end() && second != names.end() && first->second != second->second) {
        splitter_.declined.insert(SpeakerSplitter::pair(from, into));
        services_.logInfo(QStringLiteral("[speaker] %1 and %2 sound like one person and carry two "
                                         "names: left as they are")
                              .arg(first->second, second->second));
        captions_.statusLine(Wording::pair(QStringLiteral("「%@」和「%@」的声音像是同一个人"),
                                           QStringLiteral("%@ and %@ sound like the same person"),
                                           {first->second, second->second}));
        return;
    }
    services_.logInfo(
        QStringLiteral("[speaker] one voice: %1 is %2")
            .arg(captions_.captions().speakerName(f), captions_.captions().speakerName(i)));
    mergeSpeakers(f, i);
}

// Moves one line to the speaker called name, then lets the voices follow. The target is the slot
// that carries the name, or a new one if none does. A voice already recorded for the line is
// refiled at once; otherwise relabelLineVoice makes one from the line's audio. A blank name or a
// line without a speaker changes nothing.
void SpeakerControl::relabelLine(int line, const QString& name) {
    const QString trimmed = trimBlanks(name);
    const auto& speakers = captions_.captions().speakers;
    const auto current = speakers.find(line);
    if (trimmed.isEmpty() || current == speakers.end()) {
        return;
    }
    // Kept by value, because setLineSpeaker below changes the entry that current points at.
    const int t = root(current->second);
    std::optional<int> existing;
    const auto& names = captions_.captions().speakerNames;
    for (const auto& [slot, carried] : names) {
        if (slot != t && carried == trimmed) {
            existing = slot;
            break;
        }
    }
    // The line's own slot has this name already, so there is nothing to do, even if another slot
    // carries it too.
    if (const auto own = names.find(t); own != names.end() && own->second == trimmed) {
        return;
    }
    const bool isNew = !existing;
    const QString oldName = captions_.captions().speakerName(t);
    // isNew has to go along: without it, the 0 passed when no slot carries the name would look
    // like a real slot 0.
    const int target = static_cast<int>(splitter_.relabelTarget(t, existing.value_or(0), isNew));
    // The line moves before its voice is looked at, so the user's choice stands even where the
    // steps below stop early.
    setLineSpeaker(line, target);
    relabelled_.insert(line);
    if (isNew) {
        captions_.editCaptions(
            [&](CaptionModel& captions) { captions.speakerNames[target] = trimmed; });
        if (voices_) {
            voices_->rememberSpeakerName(trimmed, std::nullopt);
        }
        recognizer_.refreshRecognizerContext();
    }
    services_.logInfo(QStringLiteral("[speaker] line %1 relabelled by the user: %2 → %3 (speaker "
                                     "%4)")
                          .arg(line)
                          .arg(oldName, trimmed)
                          .arg(target));
    // Only a speaker who existed before can sound different from the line. If the line's voice is
    // far from the target, the voice is not added there and no other lines are sorted again.
    if (existing) {
        if (const auto voice = splitter_.lineVoice(line);
            voice && splitter_.isFar(*voice, target)) {
            relabelOnlyThisLine(line, target);
            return;
        }
    }
    if (const auto recorded = splitter_.lineVoices.find(line);
        recorded != splitter_.lineVoices.end()) {
        // A copy, because dropVoice may remove the entry that recorded points at, and vector,
        // speaker and seconds are still needed after it.
        const SpeakerSplitter::LineVoice voice = recorded->second;
        splitter_.labelled.insert(line);
        splitter_.shortVoices.erase(line);
        splitter_.dropVoice(line);
        splitter_.addVoice(voice.vector, target, 1, line, true, voice.seconds);
        // Sorts against the slot the voice was filed under, which need not be the slot the caption
        // line showed.
        resortAfterRelabel(target, static_cast<int>(voice.speaker));
        return;
    }
    const auto audio = lineAudio_.find(line);
    // Without audio or a diarizer no voice can be made; the line keeps its new speaker and the
    // others stay put.
    if (audio == lineAudio_.end() || !speakerTagger_) {
        return;
    }
    QPointer<SpeakerControl> self = this;
    Diarizer diarizer = speakerTagger_;
    const SampleRange range = audio->second;
    // For example, samples 80,000 to 120,000 give 40,000 / 16,000 = 2.5 s.
    const double seconds = static_cast<double>(range.end - range.start) / kSampleRate;
    // The lambda borrows the locals by reference, so it has to be called before this function
    // returns. The coroutine takes its parameters by value and keeps its own copies from then on.
    voiceTasks_.push_back(MainTask::start([&](std::shared_ptr<CancellationToken>) {
        return relabelLineVoice(self, diarizer, range, line, target, isNew, seconds, t);
    }));
}

// The second half of relabelLine, for a line without a recorded voice. The control may be
// destroyed during each co_await, so self is tested again before it is used.
QCoro::Task<> SpeakerControl::relabelLineVoice(QPointer<SpeakerControl> self, Diarizer diarizer,
                                               SampleRange range, int line, int target,
                                               bool newSpeaker, double seconds, int previous) {
    // Remembered to notice a change of generation during the awaits; an embedding that comes back
    // after one is dropped.
    const std::uint64_t generation = self->generation_;
    if (!ModelStore::voiceModelInstalled() && self->services_.modelStore) {
        co_await self->services_.modelStore->downloadVoiceModel();
        if (!self) {
            co_return;
        }
    }
    VoiceControl::Embedder embedder;
    if (self->voices_) {
        embedder = co_await self->voices_->readyVoiceEmbedder();
    }
    // Also the exit when no voice model could be made ready: the download's outcome is not looked
    // at, an empty embedder ends the work here.
    if (!self || !embedder) {
        co_return;
    }
    // The blocking job captures copies of the embedder, diarizer and range but not self, so it
    // does not touch the control from another thread. An exception becomes an empty result and is
    // treated like a missing sample.
    auto embedding = co_await awaitCore(
        pelnor::spawn_blocking([embedder, diarizer, range]() -> std::optional<std::vector<float>> {
            try {
                return embedder->embed(diarizer->ringSamples(range.start, range.end),
                                       kRelabelEmbeddingSeconds);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }));
    if (!self) {
        co_return;
    }
    SpeakerControl& c = *self;
    const bool current = c.session_.eventActive() && c.generation_ == generation;
    // The outer test catches a job that did not complete, the inner one an embedding that could
    // not be made. The caption keeps its new speaker in both cases.
    if (!current || !embedding || !*embedding) {
        c.services_.logInfo(QStringLiteral("[speaker] line %1 is too short or too old for a voice "
                                           "sample; only this line was relabelled")
                                .arg(line));
        co_return;
    }
    const std::vector<float>& vector = **embedding;
    // The user may have moved the line again while it was embedded: the voice follows the
    // line's present speaker only when that is still the relabel's target.
    const auto& speakers = c.captions_.captions().speakers;
    if (const auto now = speakers.find(line); now == speakers.end() || now->second != target) {
        co_return;
    }
    // A speaker created by this relabel has no earlier voice to differ from, so the comparison is
    // skipped.
    if (!newSpeaker && c.splitter_.isFar(vector, target)) {
        c.relabelOnlyThisLine(line, target);
        co_return;
    }
    c.splitter_.labelled.insert(line);
    c.splitter_.shortVoices.erase(line);
    int from = previous;
    // relabelLine found no voice for the line, so one found here was recorded during the awaits.
    // It is refiled in place of the fresh embedding, and its speaker replaces previous as the slot
    // to sort against.
    if (const auto recorded = c.splitter_.lineVoices.find(line);
        recorded != c.splitter_.lineVoices.end()) {
        const SpeakerSplitter::LineVoice voice = recorded->second;
        from = static_cast<int>(voice.speaker);
        c.splitter_.dropVoice(line);
        c.splitter_.addVoice(voice.vector, target, 1, line, true, voice.seconds);
    } else if (!vector.empty()) {
        c.splitter_.addVoice(vector, target, 1, line, true, seconds);
    }
    c.resortAfterRelabel(target, from);
}

// Expects the line to be moved already. It marks the line as labelled and drops its voice, so that
// a voice unlike the speaker's is not counted for that speaker.
void SpeakerControl::relabelOnlyThisLine(int line, int slot) {
    splitter_.labelled.insert(line);
    splitter_.dropVoice(line);
    splitter_.shortVoices.erase(line);
    services_.logInfo(QStringLiteral("[speaker] line %1 does not sound like speaker %2: relabelled "
                                     "on the user's word, nothing else follows")
                          .arg(line)
                          .arg(slot));
    captions_.statusLine(
        L10n::pair(QStringLiteral("这一句的声音和「%@」不一样：只改了这一句，别的句子不动"),
                   QStringLiteral("This line does not sound like %@: only this line was changed"),
                   {captions_.captions().speakerName(slot)}));
}

// Decides what happens when speaker is given the name holder has. False means both are one slot
// now, true that lines were sorted individually, and no value that there was nothing to decide by.
std::optional<bool> SpeakerControl::settleSameName(int holder, int speaker,
                                                   std::optional<int> line) {
    const int p = root(holder);
    const int q = root(speaker);
    if (p == q) {
        return false;
    }
    // Merges when there is no voice comparison, when all compared lines match, or when at least 9
    // in 10 of ten or more do. With 9 of 10, 90 >= 90 merges; 8 of 9 does not, as the total is
    // below ten.
    const auto agreement = splitter_.voiceAgreement(q, p);
    if (!agreement || agreement->matching >= agreement->total ||
        (agreement->total >= 10 && agreement->matching * 10 >= agreement->total * 9)) {
        mergeSpeakers(q, p);
        return false;
    }
    const auto& speakers = captions_.captions().speakers;
    const auto asked = line ? speakers.find(*line) : speakers.end();
    // The line counts only if it still belongs to the speaker being named; it may have moved since
    // the question was asked.
    const bool askedAbout = asked != speakers.end() && root(asked->second) == q;
    services_.logInfo(QStringLiteral("[speaker] %1 named as %2: %3 of %4 lines in that voice, %5")
                          .arg(q)
                          .arg(p)
                          .arg(agreement->matching)
                          .arg(agreement->total)
                          .arg(askedAbout ? QStringLiteral("the line asked about and those go")
                                          : QStringLiteral("no line to go by")));
    if (askedAbout) {
        relabelLine(*line, captions_.captions().speakerName(p));
        return true;
    }
    if (agreement->matching < 1) {
        return std::nullopt;
    }
    sortSpeakersApart(q, p);
    return true;
}

// Divides the lines of two speakers between them by voice. The splitter proposes the moves, and
// each is checked against the present captions before it is applied.
void SpeakerControl::sortSpeakersApart(int a, int b) {
    const int ra = root(a);
    const int rb = root(b);
    if (ra == rb) {
        return;
    }
    const auto takesA = voices_ ? voices_->slotVoiceTakes(ra) : std::vector<std::vector<float>>{};
    const auto takesB = voices_ ? voices_->slotVoiceTakes(rb) : std::vector<std::vector<float>>{};
    int count = 0;
    for (const auto& move : splitter_.keepApart(a, b, takesA, takesB)) {
        const int line = static_cast<int>(move.line);
        const auto& speakers = captions_.captions().speakers;
        // Looked up afresh for every move, since setLineSpeaker in an earlier pass changes the
        // map.
        const auto current = speakers.find(line);
        if (current == speakers.end()) {
            continue;
        }
        const int r = root(current->second);
        // Skips a line that now belongs to a third speaker, and one that is already where the move
        // would put it. With roots 1 and 3, a line at 5 is left alone.
        if ((r != ra && r != rb) || r == root(static_cast<int>(move.speaker))) {
            continue;
        }
        setLineSpeaker(line, static_cast<int>(move.speaker));
        ++count;
    }
    const QString nameA = captions_.captions().speakerName(ra);
    const QString nameB = captions_.captions().speakerName(rb);
    services_.logInfo(
        QStringLiteral("[speaker] %1 and %2 kept apart: %3 line(s) sorted again by voice")
            .arg(nameA, nameB)
            .arg(count));
    if (count >= 1) {
        captions_.statusLine(L10n::pair(
            QStringLiteral("已按声音重新分开「%@」和「%@」：%@ 句换了人"),
            count == 1 ? QStringLiteral("%@ and %@ sorted apart by voice: %@ line changed")
                       : QStringLiteral("%@ and %@ sorted apart by voice: %@ lines changed"),
            {nameA, nameB, QString::number(count)}));
    }
}

// After a move within one root there are no two speakers to sort, but the target's voices have
// changed, so the split check runs either way.
void SpeakerControl::resortAfterRelabel(int target, int previous) {
    if (root(target) != root(previous)) {
        sortSpeakersApart(previous, target);
    }
    checkSplitSpeakerVoice(target);
}

} // namespace corvela
