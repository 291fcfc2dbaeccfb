/*
 * Runs the naming of a live speaker through up to three steps: the popover, then possibly the
 * same-name question or the offer to remember the voice. The owner sets speaker, line and named
 * before opening, because prepare() reads them once to build the suggestions and the checkbox
 * state. Text changes and caption updates rebuild the offer row; submit() or a clicked offer ends
 * in apply(), which closes the popover, has the speaker control make the change and decides which
 * step follows. renaming_, mergeInto_ and offerVoice_ record what shows, and followActive() turns
 * changes in them into holding or releasing the captions.
 */
#include "captions/screens/RenameAlert.h"

#include "captions/screens/SpeakerTurns.h"
#include "languages/L10n.h"
#include "languages/TextTrim.h"
#include "recognition/CaptionModel.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "session/ai/AiConcern.h"
#include "session/live/CaptionControl.h"
#include "session/speakers/SpeakerControl.h"
#include "session/speakers/VoiceControl.h"

#include <set>

namespace corvela {

RenameAlert::RenameAlert(QObject* parent) : QObject(parent) {
    offers_.setIdentifier(QStringLiteral("speaker-name-offer"));
    // A clicked offer takes the same way as OK, without going through submit().
    connect(&offers_, &NameOfferRow::taken, this, &RenameAlert::apply);
}

RenameAlert::~RenameAlert() {
    // With nothing showing there is no hold of this alert's to give back, so the controller is
    // left alone.
    if (active()) {
        releaseHold();
    }
}

Engine* RenameAlert::engine() const {
    return engine_;
}

void RenameAlert::setEngine(Engine* engine) {
    // Accepted once while that engine lives; a repeat would double the connections below.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    // Names, guesses and merges change the offers and the texts naming the speakers.
    connect(&engine->captions(), &CaptionControl::captionsChanged, this, [this] {
        refreshOffers();
        emit textsChanged();
    });
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        refreshOffers();
        emit textsChanged();
    });
    emit engineChanged();
}

void RenameAlert::setSpeaker(int slot) {
    if (slot != speaker_) {
        speaker_ = slot;
        emit inputsChanged();
        emit textsChanged();
    }
}

void RenameAlert::setLine(int line) {
    // The property is a plain int for QML, so 0 and negative values stand for no line.
    const std::optional<int> next = line >= 1 ? std::optional(line) : std::nullopt;
    if (next != line_) {
        line_ = next;
        emit inputsChanged();
        emit textsChanged();
    }
}

void RenameAlert::setNamed(bool named) {
    if (named != named_) {
        named_ = named;
        emit inputsChanged();
    }
}

// Null exactly when there is no engine: code that has checked engine_ may dereference the result.
const CaptionModel* RenameAlert::captions() const {
    return engine_ ? &engine_->captions().captions() : nullptr;
}

QString RenameAlert::displayName(int slot) const {
    return captions() ? captions()->speakerName(slot) : QString();
}

void RenameAlert::setRenaming(bool on) {
    // Setting true again while open must not run prepare(), which would reset the checkbox and
    // take the text typed so far as the opening text.
    if (on == renaming_) {
        return;
    }
    renaming_ = on;
    // The state is ready before renamingChanged, so whatever reacts to the signal finds the new
    // suggestions and checkbox value.
    if (on) {
        prepare();
    }
    emit renamingChanged();
    followActive();
}

void RenameAlert::open(const QString& name) {
    // The name goes in first because prepare() copies it to opened_. In the other order the
    // prefilled name would differ from opened_ and count as typed, hiding the voice's offer and
    // the suggestions.
    setNewName(name);
    setRenaming(true);
}

void RenameAlert::setNewName(const QString& name) {
    if (name == newName_) {
        return;
    }
    newName_ = name;
    // The choice is an index into the old list, which the new text is about to replace.
    offers_.setChosen(std::nullopt);
    emit newNameChanged();
    refreshOffers();
}

void RenameAlert::setOnlyThisLine(bool on) {
    if (on != onlyThisLine_) {
        onlyThisLine_ = on;
        emit onlyThisLineChanged();
        emit textsChanged();
    }
}

void RenameAlert::setMergeInto(std::optional<int> slot) {
    if (slot == mergeInto_) {
        return;
    }
    mergeInto_ = slot;
    emit mergeIntoChanged();
    emit textsChanged();
    followActive();
}

void RenameAlert::setOfferVoice(std::optional<QString> name) {
    if (name == offerVoice_) {
        return;
    }
    offerVoice_ = std::move(name);
    emit offerVoiceChanged();
    emit textsChanged();
    followActive();
}

void RenameAlert::followActive() {
    // apply() looks once at its end, so the moment between two steps, when nothing shows, does not
    // release the captions.
    if (batch_ > 0) {
        return;
    }
    const bool now = active();
    // Only a change of the overall state reaches the controller. Going from one step to the next
    // leaves it true and sends nothing.
    if (now == wasActive_) {
        return;
    }
    wasActive_ = now;
    if (engine_) {
        engine_->captions().holdCaptions(now, CaptionHold::prompt);
    }
}

void RenameAlert::releaseHold() {
    if (engine_) {
        engine_->captions().holdCaptions(false, CaptionHold::prompt);
    }
}

void RenameAlert::prepare() {
    // Emptied first, so opening without an engine shows no names from an earlier opening.
    suggestions_.clear();
    known_.clear();
    if (const CaptionModel* model = captions(); model && engine_) {
        // One alias step, as the speaker's own names are looked up here.
        const auto alias = model->aliases.find(speaker_);
        // Without an alias the slot stands for itself. If slot 3 was merged into 1, the guess and
        // the names below are looked up for 1.
        const int slot = alias != model->aliases.end() ? alias->second : speaker_;
        const auto guess = model->voiceGuess.find(slot);
        // At most three names. The guessed one is left out, since currentOffers() puts it first
        // with its own label.
        for (const QString& name : engine_->voices().liveNameSuggestions()) {
            if ((guess == model->voiceGuess.end() || name != guess->second) &&
                suggestions_.size() < 3) {
                suggestions_.append(name);
            }
        }
        // Gathered in order of preference: the other speakers, the calendar, then the remembered
        // voices. The loop below keeps the first of any duplicates and drops the speaker's own
        // name, so the order survives.
        QStringList names;
        for (const auto& [other, name] : model->speakerNames) {
            if (other != slot) {
                names.append(name);
            }
        }
        names += engine_->calendarNameOffers();
        names += engine_->voices().knownSpeakerNames(std::nullopt);
        const QString own = model->speakerName(slot);
        for (const QString& name : names) {
            if (name != own && !known_.contains(name)) {
                known_.append(name);
            }
        }
    }
    // The text typedName() compares with; until the field differs from it, nothing counts as
    // typed.
    opened_ = newName_;
    offers_.setChosen(std::nullopt);
    // Starts ticked only for a line whose speaker already has a user-given name: a different name
    // there may well mean that the line belongs to someone else. An unnamed speaker, or an opening
    // without a line, starts with the whole speaker.
    setOnlyThisLine(named_ && line_.has_value());
    refreshOffers();
}

std::optional<QString> RenameAlert::typedName() const {
    const QString trimmed = trimBlanks(newName_);
    // The untrimmed text is compared with opened_, so typing and then restoring the opening text
    // brings the first offers back. A field of blanks alone counts as empty.
    if (trimmed.isEmpty() || newName_ == opened_) {
        return std::nullopt;
    }
    return trimmed;
}

QString RenameAlert::guessLabel(const QString& guess) {
    return L10n::pair(QStringLiteral("是「%@」（声音匹配）"),
                      QStringLiteral("Yes, %@ (voice match)"), {guess});
}

QString RenameAlert::hintLabel(const QString& name, float similarity) {
    // The similarity is shown with two decimals: 0.678 becomes "0.68".
    return L10n::pair(QStringLiteral("有点像「%@」（相似度 %@）"),
                      QStringLiteral("A bit like %@ (similarity %@)"),
                      {name, QString::number(static_cast<double>(similarity), 'f', 2)});
}

std::vector<NameOffers::Offer> RenameAlert::currentOffers() const {
    std::vector<NameOffers::Offer> offers;
    // Once something is typed, only matching known names are offered, even if there are none; the
    // guess and the hint stay away.
    if (const auto typed = typedName()) {
        for (const QString& name : NameOffers::nameSuggestions(*typed, known_, 6)) {
            offers.push_back({std::nullopt, name});
        }
        return offers;
    }
    const CaptionModel* model = captions();
    if (!model) {
        return offers;
    }
    // Guesses and hints are looked up under the slot that merges lead to, not the one the line
    // still carries.
    const int root = SpeakerTurns::resolve(*model, speaker_);
    std::optional<QString> guess;
    if (const auto found = model->voiceGuess.find(root); found != model->voiceGuess.end()) {
        guess = found->second;
    }
    std::optional<CaptionModel::VoiceHint> hint;
    if (const auto found = model->voiceHint.find(root); found != model->voiceHint.end()) {
        hint = found->second;
    }
    // A sure guess displaces the hint, so at most one labelled offer leads the list.
    if (guess) {
        offers.push_back({guessLabel(*guess), *guess});
    } else if (hint) {
        offers.push_back({hintLabel(hint->name, hint->similarity), hint->name});
    }
    // With the guess "Anna" and the suggestions "Anna" and "Ben", the row has the labelled Anna
    // and then a plain Ben.
    for (const QString& name : suggestions_) {
        if ((hint && name == hint->name) || (guess && name == *guess)) {
            continue;
        }
        offers.push_back({std::nullopt, name});
    }
    return offers;
}

void RenameAlert::refreshOffers() {
    offers_.setOffers(currentOffers());
}

void RenameAlert::submit() {
    // The list is built afresh, so the chosen index is checked against it: index 2 with two offers
    // left falls through to the field's text.
    const std::vector<NameOffers::Offer> offers = currentOffers();
    if (const auto chosen = offers_.chosen();
        chosen && *chosen >= 0 && static_cast<std::size_t>(*chosen) < offers.size()) {
        apply(offers[static_cast<std::size_t>(*chosen)].name);
        return;
    }
    apply(NameOffers::canonicalName(newName_, known_));
}

void RenameAlert::apply(const QString& name) {
    // The hold follows what shows once the whole action is done: from the popover straight
    // into the voice offer the captions stay held.
    ++batch_;
    applyName(name);
    // Must come before followActive(), which does nothing while batch_ is above zero.
    --batch_;
    followActive();
}

void RenameAlert::applyName(const QString& name) {
    // The popover closes first, with or without an engine. Inside apply() the hold is not touched
    // by this.
    setRenaming(false);
    if (!engine_) {
        return;
    }
    SpeakerControl& speakers = engine_->speakers();
    const QString trimmed = trimBlanks(name);
    // The names as they stood before the change. Read afterwards, they would already include the
    // new one, and the voice offer below would never come.
    std::set<QString> before;
    for (const auto& [slot, carried] : captions()->speakerNames) {
        before.insert(carried);
    }
    // The slot whose voice may be remembered; it differs from speaker_ only when a single line
    // moves away.
    int voiceSlot = speaker_;
    // A blank field skips this branch even with the checkbox ticked, and the whole speaker is
    // handled below.
    if (onlyThisLine_ && line_ && !trimmed.isEmpty()) {
        speakers.relabelLine(*line_, trimmed);
        // Relabelling can put the line under another slot, so its speaker is looked up again; the
        // voice to remember is that of the line, not of the speaker it left. A line no longer
        // found keeps speaker_.
        const auto& lineSpeakers = captions()->speakers;
        if (const auto now = lineSpeakers.find(*line_); now != lineSpeakers.end()) {
            voiceSlot = now->second;
        }
    } else if (const auto other = speakers.otherSlotNamed(trimmed, speaker_)) {
        // The controller settles a clash by voice where it can; only an undecided one asks
        // the user, and no voice offer follows either way.
        const std::optional<bool> settled = speakers.settleSameName(*other, speaker_, line_);
        releaseHold();
        // Empty means undecided. Either value, true or false, means the clash is dealt with and
        // nothing is asked.
        if (!settled) {
            setMergeInto(*other);
        }
        return;
    } else {
        speakers.renameSpeaker(speaker_, trimmed);
    }
    // Offered only for a name no speaker carried before and one the voice control can remember.
    // Removing a name offers nothing.
    if (!trimmed.isEmpty() && !before.contains(trimmed) &&
        engine_->voices().canRememberVoice(trimmed)) {
        // Set before the offer is announced, because remember() needs both the slot and the name.
        offerVoiceSpeaker_ = voiceSlot;
        setOfferVoice(trimmed);
    }
}

void RenameAlert::sortApart() {
    if (!mergeInto_ || !engine_) {
        return;
    }
    // Copied, so that the target stays the same until the work is done, whatever happens to
    // mergeInto_ meanwhile.
    const int target = *mergeInto_;
    SpeakerControl& speakers = engine_->speakers();
    // Opened from a line, with a target that has a name, only that line moves, by taking the
    // target's name. Without a line, or with an unnamed target, the lines of both speakers are
    // sorted. The name is looked up under the resolved slot, as the target may itself have been
    // merged.
    if (line_ && captions()->speakerNames.contains(SpeakerTurns::resolve(*captions(), target))) {
        speakers.relabelLine(*line_, displayName(target));
    } else {
        speakers.sortSpeakersApart(speaker_, target);
    }
    setMergeInto(std::nullopt);
    releaseHold();
}

void RenameAlert::mergeAll() {
    if (!mergeInto_ || !engine_) {
        return;
    }
    // Copied because the next call clears mergeInto_. The question is gone and the hold released
    // before the merge changes the captions.
    const int target = *mergeInto_;
    setMergeInto(std::nullopt);
    releaseHold();
    engine_->speakers().mergeSpeakers(speaker_, target);
}

// Only closes the question; no speaker call is made.
void RenameAlert::cancelQuestion() {
    setMergeInto(std::nullopt);
    releaseHold();
}

void RenameAlert::remember() {
    // The offer closes in any case, but the voice is stored only when name, slot and engine are
    // all there.
    if (offerVoice_ && offerVoiceSpeaker_ && engine_) {
        engine_->voices().rememberVoice(*offerVoiceSpeaker_, *offerVoice_);
    }
    setOfferVoice(std::nullopt);
    releaseHold();
}

void RenameAlert::notNow() {
    setOfferVoice(std::nullopt);
    releaseHold();
}

// The fixed texts are single literals with Chinese before the " / " and English after it. Texts
// with a name or number in them use L10n::pair() with separate literals instead.
QString RenameAlert::titleText() const {
    return L10n::text(QStringLiteral("说话人姓名 / Speaker name"));
}

QString RenameAlert::placeholderText() const {
    return L10n::text(QStringLiteral("姓名 / Name"));
}

QString RenameAlert::onlyThisLineText() const {
    return L10n::text(
        QStringLiteral("只改这一句：这是另一个人 / Only this line: it is someone else"));
}

QString RenameAlert::explanationText() const {
    const QStringList name{displayName(speaker_)};
    // Both are needed: the checkbox can still be ticked after the line has been cleared, and then
    // the whole speaker is renamed.
    if (line_ && onlyThisLine_) {
        return L10n::pair(
            QStringLiteral(
                "「%@」的其他句子不变。这句话的声音会被记下，之后这个人再说话就归到新名字下。"),
            QStringLiteral("The other lines of %@ stay as they are. This line's voice is noted, "
                           "and what this person says next goes under the new name."),
            name);
    }
    return L10n::pair(
        QStringLiteral("「%@」的所有句子和导出都用这个名字。如果另一位说话人已经叫这个名字：声音相"
                       "同的句子归到那个人名下，声音不同的不动。"),
        QStringLiteral("All lines and exports of %@ use this name. If another speaker already has "
                       "it, the lines in that person's voice go to them and the others stay."),
        name);
}

QString RenameAlert::cancelText() const {
    return L10n::text(QStringLiteral("取消 / Cancel"));
}

QString RenameAlert::okText() const {
    return L10n::text(QStringLiteral("确定 / OK"));
}

QString RenameAlert::questionTitle() const {
    if (!mergeInto_) {
        return {};
    }
    return L10n::pair(QStringLiteral("「%@」和「%@」是同一个人吗？"),
                      QStringLiteral("Are %1$@ and %2$@ the same person?"),
                      {displayName(speaker_), displayName(*mergeInto_)});
}

QString RenameAlert::questionMessage() const {
    if (!mergeInto_ || !engine_) {
        return {};
    }
    // The arguments below are speaker, count, target, in that order. The Chinese plural takes them
    // in sequence, while the English picks by position because its count comes first: "Bo", 12 and
    // "Anna" give "All 12 lines of Bo go under Anna". The one-line texts skip the second argument.
    const int count = engine_->speakers().lineCount(speaker_);
    // One line is "that line", not "all 1 lines", in both languages.
    return L10n::pair(
        count == 1
            ? QStringLiteral("「%1$@」名下的这一句会归到「%3$@」名下，合并后不能再分开。如果是"
                             "两个人，选「按声音分开」：两人的句子按声音重新分配，之后也一直分开。")
            : QStringLiteral(
                  "「%@」名下的 %@ 句都会归到「%@」名下，合并后不能再分开。如果是两个人，选「按"
                  "声音分开」：两人的句子按声音重新分配，之后也一直分开。"),
        count == 1
            ? QStringLiteral("The one line of %1$@ goes under %3$@, and it cannot be separated "
                             "again afterwards. If they are two people, choose Sort by voice: "
                             "their lines are divided by voice and kept apart from then on.")
            : QStringLiteral("All %2$@ lines of %1$@ go under %3$@, and they cannot be separated "
                             "again afterwards. If they are two people, choose Sort by voice: "
                             "their lines are divided by voice and kept apart from then on."),
        {displayName(speaker_), QString::number(count), displayName(*mergeInto_)});
}

QString RenameAlert::sortApartText() const {
    // A pair: the English side's ": " would make a bilingual literal's Chinese side take the
    // English tail.
    return L10n::pair(QStringLiteral("是两个人，按声音分开"),
                      QStringLiteral("Two people: sort by voice"));
}

QString RenameAlert::mergeAllText() const {
    // Without an engine the count is 0, which takes the plural wording. The texts for one line
    // have no placeholder, so the count goes unused there.
    const int count = engine_ ? engine_->speakers().lineCount(speaker_) : 0;
    return L10n::pair(count == 1 ? QStringLiteral("是同一个人，合并这一句")
                                 : QStringLiteral("是同一个人，合并全部 %@ 句"),
                      count == 1 ? QStringLiteral("Same person: merge the line")
                                 : QStringLiteral("Same person: merge all %@ lines"),
                      {QString::number(count)});
}

QString RenameAlert::voiceTitle() const {
    // Empty while nothing is offered, since there is no name to put in.
    return offerVoice_ ? L10n::pair(QStringLiteral("记住「%@」的声音？"),
                                    QStringLiteral("Remember %@'s voice?"), {*offerVoice_})
                       : QString();
}

QString RenameAlert::voiceMessage() const {
    // With the model in place the download notice would be wrong, so the text leaves it out and
    // tells more about later sessions and syncing.
    if (ModelStore::voiceModelInstalled()) {
        return L10n::text(QStringLiteral(
            "以后再听到这个声音，很确定时直接标上名字，不够确定时先在标签上提示你确认。之后每场保存"
            "的会议都会再补一段这个人的声音。声纹对所有项目通用，开启同步文件夹时随记录一起同步；可"
            "在设置里关闭或删除。 / Next time this voice is heard, a sure match is named right "
            "away "
            "and a less sure one is proposed on the tag for you to confirm. Every saved session "
            "then adds another take of this person. The voiceprint is used in every project and "
            "synced with the records when the sync folder is on; it can be turned off or deleted "
            "in Settings."));
    }
    return L10n::pair(
        QStringLiteral(
            "第一次需要下载声纹模型（约 %@ MB，一次性）。以后再听到这个声音，很确定时直接标"
            "上名字，不够确定时先在标签上提示你确认。声纹对所有项目通用。"),
        QStringLiteral("The voiceprint model is downloaded first (~%@ MB, once). Next time this "
                       "voice is heard, a sure match is named right away and a less sure one is "
                       "proposed on the tag for you to confirm. Used in every project."),
        {QStringLiteral("28")});
}

QString RenameAlert::rememberText() const {
    return L10n::text(QStringLiteral("记住 / Remember"));
}

QString RenameAlert::notNowText() const {
    return L10n::text(QStringLiteral("不用 / Not now"));
}

} // namespace corvela
