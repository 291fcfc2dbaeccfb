/*
 * Holds a transcript in two forms: `lines`, the short window that views show, and `archive` with
 * its companion maps, which keep the committed text, translations, times and speakers by line id.
 * Text first appears through showPartial() and gets its id in commit(). While partialActive is
 * set, the partial line is the last one in `lines`, and the functions here rely on that. Speaker
 * slots are turned into names through aliases, given names and display numbers.
 */
#include "recognition/CaptionModel.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace corvela {

CaptionModel::CaptionModel(std::shared_ptr<pelnor::Clock> clock) : clock_(std::move(clock)) {}

// Returns null when the line has been trimmed from view, so callers update the archive first and
// the visible line only if there is one. Use the pointer before `lines` changes.
CaptionLine* CaptionModel::newestLine(int id) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->id == id) {
            return &*it;
        }
    }
    return nullptr;
}

// Cuts the oldest visible lines; the archive keeps their text.
void CaptionModel::trim() {
    if (lines.size() > kMaxLines) {
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(lines.size() - kMaxLines));
    }
}

void CaptionModel::showPartial(const QString& text) {
    if (partialActive && !lines.empty()) {
        // Only the text changes. The row and partialSince stay from the first partial, so commit()
        // can record when the line began.
        lines.back().text = text;
        return;
    }
    lines.push_back({.id = 0, .text = text, .row = nextRow++});
    partialActive = true;
    partialSince = clock_->wall();
}

int CaptionModel::commit(const QString& text) {
    const int id = nextId++;
    if (partialActive && !lines.empty()) {
        // The whole line is replaced, so the row has to be carried over for views to see the same
        // line.
        lines.back() = {.id = id, .text = text, .row = lines.back().row};
    } else {
        lines.push_back({.id = id, .text = text, .row = nextRow++});
    }
    // Must run before partialSince is reset. A line committed without a partial gets no start,
    // just its commit time.
    if (partialActive && partialSince) {
        starts[id] = *partialSince;
    }
    partialSince.reset();
    partialActive = false;
    archive[id] = text;
    times[id] = clock_->wall();
    trim();
    return id;
}

void CaptionModel::dropPartial() {
    if (partialActive && !lines.empty()) {
        lines.pop_back();
    }
    partialActive = false;
    partialSince.reset();
}

void CaptionModel::addStatus(const Wording& status) {
    CaptionLine line{
        .id = 0, .text = status.text(), .isStatus = true, .status = status, .row = nextRow++};
    if (partialActive && !lines.empty()) {
        // Goes in front of the partial line, which has to stay last because the other functions
        // reach it through lines.back().
        lines.insert(lines.end() - 1, line);
    } else {
        lines.push_back(line);
    }
    trim();
}

void CaptionModel::setTranslation(int id, const QString& translation) {
    const auto found = archive.find(id);
    if (found == archive.end()) {
        return;
    }
    translations[id] = translation;
    if (CaptionLine* line = newestLine(id)) {
        // Filling `original` also marks the line as showing a translation, which replaceText()
        // checks.
        line->original = found->second;
        line->text = translation;
    }
}

void CaptionModel::replaceText(int id, const QString& text) {
    const auto found = archive.find(id);
    if (found == archive.end()) {
        return;
    }
    found->second = text;
    if (CaptionLine* line = newestLine(id)) {
        // The visible text is a translation here, so the new wording goes behind it.
        if (line->original) {
            line->original = text;
        } else {
            line->text = text;
        }
    }
}

void CaptionModel::setSpeaker(int id, int slot) {
    if (!archive.contains(id)) {
        return;
    }
    speakers[id] = slot;
    assignDisplayNumber(slot);
    if (CaptionLine* line = newestLine(id)) {
        line->speaker = slot;
    }
}

// An aliased slot gets no number, as it is shown under its target. Numbers are handed out in order
// of first need and are not reused after a merge.
void CaptionModel::assignDisplayNumber(int slot) {
    if (aliases.contains(slot) || displayNumbers.contains(slot)) {
        return;
    }
    displayNumbers[slot] = nextDisplayNumber++;
}

void CaptionModel::detachAlias(int slot) {
    // The alias must go first, or assignDisplayNumber() would return without giving a number.
    // Lines that mergeSpeaker() moved stay with the other speaker.
    aliases.erase(slot);
    assignDisplayNumber(slot);
}

// Moves all lines of one speaker to another and returns how many archived lines changed. Later
// lines that still arrive with the old slot are covered by the alias.
int CaptionModel::mergeSpeaker(int from, int into) {
    if (from == into) {
        return 0;
    }
    int changed = 0;
    for (auto& [id, slot] : speakers) {
        if (slot == from) {
            slot = into;
            ++changed;
        }
    }
    for (CaptionLine& line : lines) {
        if (line.speaker == from) {
            line.speaker = into;
        }
    }
    // Redirects older aliases: if 3 points to 2 and 2 is merged into 1, then 3 points to 1 as
    // well.
    for (auto& [slot, target] : aliases) {
        if (target == from) {
            target = into;
        }
    }
    aliases[from] = into;
    displayNumbers.erase(from);
    if (const auto name = speakerNames.find(from); name != speakerNames.end()) {
        // The target's own name wins; the merged speaker's name is inherited only when the target
        // has none.
        if (!speakerNames.contains(into)) {
            speakerNames[into] = name->second;
        }
        speakerNames.erase(from);
    }
    assignDisplayNumber(into);
    return changed;
}

QString CaptionModel::speakerName(int slot) const {
    int current = slot;
    // The step limit ends the search even if aliases should form a loop. A given name comes first,
    // then the display number, then the slot itself.
    for (int step = 0; step < 8; ++step) {
        const auto alias = aliases.find(current);
        if (alias == aliases.end()) {
            break;
        }
        current = alias->second;
    }
    if (const auto name = speakerNames.find(current); name != speakerNames.end()) {
        return name->second;
    }
    const auto number = displayNumbers.find(current);
    return QStringLiteral("S") +
           QString::number(number != displayNumbers.end() ? number->second : current);
}

QString CaptionModel::speakerPrefix(int id) const {
    const auto slot = speakers.find(id);
    return slot == speakers.end() ? QString() : speakerName(slot->second) + QStringLiteral(": ");
}

std::vector<int> CaptionModel::slotsInDisplayOrder() const {
    std::vector<std::pair<int, int>> numbered;
    for (const auto& [slot, number] : displayNumbers) {
        // The number goes first in the pair so that sorting orders by it.
        numbered.emplace_back(number, slot);
    }
    std::ranges::sort(numbered);
    std::vector<int> ordered;
    for (const auto& [number, slot] : numbered) {
        ordered.push_back(slot);
    }
    return ordered;
}

QString CaptionModel::plainText() const {
    QStringList rendered;
    for (const auto& [id, text] : archive) {
        rendered.append(speakerPrefix(id) + text);
    }
    return rendered.join(QLatin1Char('\n'));
}

QString CaptionModel::lineText(int id) const {
    const auto text = archive.find(id);
    QString line = speakerPrefix(id) + (text != archive.end() ? text->second : QString());
    if (const auto translation = translations.find(id);
        translation != translations.end() && !translation->second.isEmpty()) {
        line += QStringLiteral("\n  → ") + translation->second;
    }
    return line;
}

QString CaptionModel::textWithTranslations() const {
    QStringList rendered;
    for (const auto& [id, text] : archive) {
        rendered.append(lineText(id));
    }
    return rendered.join(QLatin1Char('\n'));
}

// Finds the line whose commit time lies closest to the moment and returns it with up to `count`
// neighbours on either side. On equal distance the line met first stays.
std::optional<TranscriptQuote> CaptionModel::quote(Time moment, int count) const {
    if (times.empty()) {
        return std::nullopt;
    }
    int target = times.begin()->first;
    auto best = std::chrono::abs(times.begin()->second - moment);
    for (const auto& [id, time] : times) {
        if (const auto distance = std::chrono::abs(time - moment); distance < best) {
            best = distance;
            target = id;
        }
    }
    std::vector<int> ids;
    for (const auto& [id, text] : archive) {
        ids.push_back(id);
    }
    const auto position = std::ranges::find(ids, target);
    if (position == ids.end()) {
        return std::nullopt;
    }
    const long j = position - ids.begin();
    // The range is cut at both ends: with a count of 2 and the target second of ten lines, it
    // covers positions 0 to 3, four lines.
    const long first = std::max(0L, j - count);
    const long last = std::min(j + count, static_cast<long>(ids.size()) - 1);
    TranscriptQuote result{.targetId = target};
    for (long k = first; k <= last; ++k) {
        const int id = ids[static_cast<size_t>(k)];
        const auto time = times.find(id);
        const auto translation = translations.find(id);
        result.lines.push_back({
            .id = id,
            .time = time != times.end() ? time->second : moment,
            .text = archive.at(id),
            .translation = translation != translations.end()
                               ? std::optional<QString>(translation->second)
                               : std::nullopt,
            .isTarget = id == target,
        });
    }
    return result;
}

std::set<int> CaptionModel::forget(Time moment) {
    std::set<int> removed;
    for (const auto& [id, time] : times) {
        // The commit time decides, so a line that began before the moment but was committed at or
        // after it is removed too.
        if (time >= moment) {
            removed.insert(id);
        }
    }
    if (removed.empty()) {
        return removed;
    }
    for (const int id : removed) {
        archive.erase(id);
        translations.erase(id);
        times.erase(id);
        starts.erase(id);
        spoken.erase(id);
        speakers.erase(id);
    }
    // Partial and status lines have id 0, which is not an archive id, so they stay.
    std::erase_if(lines, [&](const CaptionLine& line) { return removed.contains(line.id); });
    return removed;
}

// Line ids and rows keep counting, so an id held from before cannot come to mean a new line.
void CaptionModel::clear() {
    lines.clear();
    archive.clear();
    translations.clear();
    times.clear();
    starts.clear();
    spoken.clear();
    speakers.clear();
    aliases.clear();
    displayNumbers.clear();
    voiceGuess.clear();
    voiceHint.clear();
    nextDisplayNumber = 1;
    partialActive = false;
}

} // namespace corvela
