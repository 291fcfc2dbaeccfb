/*
 * Turns one caption line's speaker inputs and the engine's caption model into the tag's texts,
 * menu entries and rename actions. The model-based values are not stored: each getter looks them
 * up again, and stateChanged tells bindings to read anew after a caption, interface language, slot
 * or name change. The slot, name and line are also handed to the rename alert, which must know the
 * same speaker as the tag. Until an engine is set the lookups find nothing, and accepting a name
 * does nothing.
 */
#include "captions/screens/SpeakerTag.h"

#include "captions/screens/SpeakerTurns.h"
#include "languages/L10n.h"
#include "session/Engine.h"
#include "session/ai/AiConcern.h"
#include "session/live/CaptionControl.h"
#include "session/speakers/SpeakerControl.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>

namespace corvela {

SpeakerTag::SpeakerTag(QObject* parent) : QObject(parent) {}

Engine* SpeakerTag::engine() const {
    return engine_;
}

void SpeakerTag::setEngine(Engine* engine) {
    // Only the first engine that is not null is taken, so the connections below are made once and
    // signals do not arrive twice.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    alert_.setEngine(engine);
    // Guesses, hints, aliases and names all come from the caption model, so one signal from it
    // refreshes every text and the merge list.
    connect(&engine->captions(), &CaptionControl::captionsChanged, this, &SpeakerTag::stateChanged);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &SpeakerTag::stateChanged);
    emit engineChanged();
    emit stateChanged();
}

void SpeakerTag::setSpeaker(int slot) {
    if (slot != speaker_) {
        speaker_ = slot;
        // The alert gets the slot before the signals go out, so a handler that reads the alert
        // finds it on the same speaker as the tag.
        alert_.setSpeaker(slot);
        emit inputsChanged();
        emit stateChanged();
    }
}

void SpeakerTag::setNumber(int number) {
    // The number only picks the colour and no text uses it, so stateChanged is not needed here.
    if (number != number_) {
        number_ = number;
        emit inputsChanged();
    }
}

void SpeakerTag::setName(const QString& name) {
    if (name != name_) {
        name_ = name;
        // The alert learns only whether the name was given by someone: "S3" counts as unnamed,
        // anything that is not "S" and digits as named.
        alert_.setNamed(!isDefaultName(name));
        emit inputsChanged();
        emit stateChanged();
    }
}

void SpeakerTag::setLine(int line) {
    if (line != line_) {
        line_ = line;
        alert_.setLine(line);
        emit inputsChanged();
    }
}

const CaptionModel* SpeakerTag::captions() const {
    // Points into the engine's own model, so it is fetched for each use and not kept; the QPointer
    // makes it null once the engine is destroyed.
    return engine_ ? &engine_->captions().captions() : nullptr;
}

std::optional<QString> SpeakerTag::voiceGuess() const {
    const CaptionModel* model = captions();
    if (!model) {
        return std::nullopt;
    }
    // Guesses are looked up under the slot the aliases lead to, so a line whose speaker was merged
    // into another shows that speaker's guess.
    const auto found = model->voiceGuess.find(SpeakerTurns::resolve(*model, speaker_));
    return found != model->voiceGuess.end() ? std::optional(found->second) : std::nullopt;
}

std::optional<CaptionModel::VoiceHint> SpeakerTag::voiceHint() const {
    const CaptionModel* model = captions();
    if (!model) {
        return std::nullopt;
    }
    const auto found = model->voiceHint.find(SpeakerTurns::resolve(*model, speaker_));
    return found != model->voiceHint.end() ? std::optional(found->second) : std::nullopt;
}

QString SpeakerTag::text() const {
    const auto guess = voiceGuess();
    // With a guess G for a speaker named S2 this gives "S2 · G?"; without one, the bare name.
    return guess ? name_ + QStringLiteral(" · ") + *guess + u'?' : name_;
}

QString SpeakerTag::accessibleValue() const {
    const auto guess = voiceGuess();
    return guess ? L10n::pair(QStringLiteral("可能是 %@，待确认"),
                              QStringLiteral("may be %@, unconfirmed"), {*guess})
                 : QString();
}

QString SpeakerTag::accessibleHint() const {
    return L10n::text(QStringLiteral("重命名说话人 / Rename speaker"));
}

QString SpeakerTag::helpText() const {
    return L10n::text(QStringLiteral(
        "点击改名，右键可合并说话人 / Click to rename, right-click to merge speakers"));
}

QString SpeakerTag::renameText() const {
    return L10n::text(QStringLiteral("重命名说话人… / Rename speaker…"));
}

QString SpeakerTag::voiceText() const {
    // A guess goes before a hint, in the same order as in acceptVoice, so the name shown in the
    // menu is the one that gets accepted.
    if (const auto guess = voiceGuess()) {
        return RenameAlert::guessLabel(*guess);
    }
    if (const auto hint = voiceHint()) {
        // The similarity fills the second placeholder with two decimals: 0.678 reads "0.68".
        return L10n::pair(
            QStringLiteral("有点像「%@」（相似度 %@），就是这个人"),
            QStringLiteral("Sounds a bit like %@ (similarity %@), that's them"),
            {hint->name, QString::number(static_cast<double>(hint->similarity), 'f', 2)});
    }
    return {};
}

QString SpeakerTag::mergeText() const {
    return L10n::text(QStringLiteral("其实是同一个人：合并到… / Same person as…"));
}

std::vector<int> SpeakerTag::otherSpeakers(const CaptionModel& captions, int slot) {
    const auto step = [&captions](int s) {
        const auto alias = captions.aliases.find(s);
        return alias != captions.aliases.end() ? alias->second : s;
    };
    const int own = step(slot);
    std::vector<int> others;
    for (const int other : captions.slotsInDisplayOrder()) {
        // With one alias 3 to 1, slots 1 and 3 both step to 1: asked for either, the list leaves
        // out both and keeps slot 2.
        if (step(other) != own) {
            others.push_back(other);
        }
    }
    return others;
}

std::vector<int> SpeakerTag::mergeSlots() const {
    const CaptionModel* model = captions();
    return model ? otherSpeakers(*model, speaker_) : std::vector<int>{};
}

QVariantList SpeakerTag::mergeTargets() const {
    QVariantList targets;
    for (const int slot : mergeSlots()) {
        // The body runs only when there is a model, since mergeSlots is empty without one, so
        // captions() needs no null check here.
        targets.append(QVariantMap{{QStringLiteral("slot"), slot},
                                   {QStringLiteral("name"), captions()->speakerName(slot)}});
    }
    return targets;
}

void SpeakerTag::startRename() {
    if (const auto guess = voiceGuess()) {
        alert_.open(*guess);
    } else {
        alert_.open(isDefaultName(name_) ? QString() : name_);
    }
}

void SpeakerTag::acceptVoice() {
    if (const auto guess = voiceGuess()) {
        acceptName(*guess);
    } else if (const auto hint = voiceHint()) {
        acceptName(hint->name);
    }
}

void SpeakerTag::acceptName(const QString& name) {
    if (!engine_) {
        return;
    }
    SpeakerControl& speakers = engine_->speakers();
    // A name already held by another slot is not set here; the alert is given that slot to ask
    // about instead.
    if (const auto other = speakers.otherSlotNamed(name, speaker_)) {
        alert_.askMerge(*other);
    } else {
        speakers.renameSpeaker(speaker_, name);
    }
}

const std::vector<QColor>& SpeakerTag::speakerPalette() {
    // The desktop's standard hues, dark enough to read on the light card and light enough on
    // the dark one.
    static const std::vector<QColor> palette{QColor(0x35, 0x84, 0xe4), QColor(0xe6, 0x61, 0x00),
                                             QColor(0x2e, 0xc2, 0x7e), QColor(0x91, 0x41, 0xac),
                                             QColor(0xe0, 0x4f, 0x9c), QColor(0x21, 0x90, 0xa4),
                                             QColor(0x5b, 0x5b, 0xd6), QColor(0x98, 0x6a, 0x44)};
    return palette;
}

QColor SpeakerTag::paletteColor(int number) {
    const auto& palette = speakerPalette();
    const int size = static_cast<int>(palette.size());
    // The remainder of a negative number is negative in C++, so the size is added before the
    // second remainder: number 0 gives -1, then 7, the last colour, and number 9 gives 0, the
    // first.
    return palette[static_cast<std::size_t>((((number - 1) % size) + size) % size)];
}

bool SpeakerTag::isDefaultName(const QString& name) {
    // Built once, on the first call. The anchors make the whole name count: "S12" matches, "S" and
    // "S1a" do not.
    static const QRegularExpression pattern(QStringLiteral("^S\\d+$"));
    return pattern.match(name).hasMatch();
}

} // namespace corvela
