/*
 * Decides which names to offer for one line of a record and which lines a chosen name will cover.
 * Changed inputs and reloaded documents run update, which refills the row of offers and announces
 * the derived properties. prepare needs the inputs to be set already: it chooses the checkbox,
 * fills the field and copies the record. A taken offer and submit both end in commit, which works
 * out the lines from that copy and calls the reader. The rules themselves sit in static functions
 * that work on the record they are given.
 */
#include "reader/screens/RecordSpeakerPrompt.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "speakers/names/NameOffers.h"

#include <QRegularExpression>

namespace corvela {

namespace {

constexpr int kShownOffers = 6;

// An index outside the record, such as the initial -1 or one past the end after a reload, gives no
// speaker instead of a read out of bounds.
std::optional<QString> speakerOf(const TranscriptRecord& record, int line) {
    if (line < 0 || line >= static_cast<int>(record.lines.size())) {
        return std::nullopt;
    }
    return record.lines[static_cast<std::size_t>(line)].speaker;
}

} // namespace

RecordSpeakerPrompt::RecordSpeakerPrompt(QObject* parent) : QObject(parent) {
    offers_.setIdentifier(QStringLiteral("record-speaker-offer"));
    // A taken offer goes straight to commit and does not pass through the name field.
    connect(&offers_, &NameOfferRow::taken, this, &RecordSpeakerPrompt::commit);
    connect(this, &RecordSpeakerPrompt::inputsChanged, this, &RecordSpeakerPrompt::update);
    // The checkbox alters the scope but not the offers, so the row need not be filled again.
    connect(this, &RecordSpeakerPrompt::onlyHereChanged, this, &RecordSpeakerPrompt::stateChanged);
    connect(this, &RecordSpeakerPrompt::textsChanged, this, &RecordSpeakerPrompt::stateChanged);
}

void RecordSpeakerPrompt::setReader(RecordReaderModel* reader) {
    if (reader_ || !reader) {
        return;
    }
    reader_ = reader;
    connect(reader, &RecordReaderModel::documentChanged, this, &RecordSpeakerPrompt::update);
    connect(reader, &RecordReaderModel::languageChanged, this, &RecordSpeakerPrompt::textsChanged);
    emit inputsChanged();
    emit textsChanged();
}

void RecordSpeakerPrompt::setLine(int line) {
    assign(this, line_, line, &RecordSpeakerPrompt::inputsChanged);
}

void RecordSpeakerPrompt::setSingle(bool single) {
    assign(this, single_, single, &RecordSpeakerPrompt::inputsChanged);
}

void RecordSpeakerPrompt::setSuggestions(const QStringList& names) {
    assign(this, suggestions_, names, &RecordSpeakerPrompt::inputsChanged);
}

void RecordSpeakerPrompt::setKnown(const QStringList& names) {
    assign(this, known_, names, &RecordSpeakerPrompt::inputsChanged);
}

void RecordSpeakerPrompt::setName(const QString& name) {
    if (assign(this, name_, name, &RecordSpeakerPrompt::nameChanged)) {
        // The highlight belongs to the offers of the text before.
        offers_.setChosen(std::nullopt);
        update();
    }
}

void RecordSpeakerPrompt::setOnlyHere(bool onlyHere) {
    assign(this, onlyHere_, onlyHere, &RecordSpeakerPrompt::onlyHereChanged);
}

// The pointer leads into the reader's document and must not be kept across a reload. Callers fetch
// it afresh, and prepare takes a copy.
const TranscriptRecord* RecordSpeakerPrompt::record() const {
    return reader_ && reader_->document() ? &reader_->document()->record : nullptr;
}

std::optional<QString> RecordSpeakerPrompt::currentSpeaker() const {
    const TranscriptRecord* shown = record();
    return shown ? speakerOf(*shown, line_) : std::nullopt;
}

bool RecordSpeakerPrompt::hasLinesOutsidePassage() const {
    const TranscriptRecord* shown = record();
    return shown && speaksOutsidePassage(*shown, line_, single_);
}

RecordSpeakerScope RecordSpeakerPrompt::scope() const {
    const TranscriptRecord* shown = record();
    return shown ? scopeOf(*shown, line_, single_, onlyHere_)
                 : RecordSpeakerScope::lines(line_, line_);
}

QString RecordSpeakerPrompt::scopeText() const {
    const TranscriptRecord* shown = record();
    return shown ? scopeTextOf(*shown, scope(), currentSpeaker()) : QString();
}

bool RecordSpeakerPrompt::canApply() const {
    const QString typed = name_.trimmed();
    // A line without a speaker differs from every typed name, so any name that is not blank may be
    // applied there.
    return !typed.isEmpty() && typed != currentSpeaker();
}

void RecordSpeakerPrompt::prepare() {
    const std::optional<QString> current = currentSpeaker();
    // False for a line without a speaker as well as for a label such as "S3".
    const bool named = current && !isAnonymousLabel(*current);
    // Must come before setName, whose argument reads onlyHere_. If Anna also speaks elsewhere, the
    // box goes on and the field stays empty; if all her lines are in this passage, the box stays
    // off and, unless the prompt is for a single line, the field holds "Anna".
    setOnlyHere(named && hasLinesOutsidePassage());
    // An anonymous label is never put into the field to be edited.
    setName(named && !onlyHere_ && !single_ ? *current : QString());
    // Marks the text the user has not touched, so that shownOffers does not take a prefilled name
    // for typed input.
    opened_ = name_;
    if (const TranscriptRecord* shown = record()) {
        seen_ = *shown;
    }
    // The update inside setName ran before opened_ was set and could have filtered the offers by
    // the prefilled name. This one lists them against the right value.
    update();
}

void RecordSpeakerPrompt::commit(const QString& candidate) {
    const QString typed = candidate.trimmed();
    if (typed.isEmpty() || typed == currentSpeaker() || !reader_) {
        return;
    }
    // The lines the user saw when the prompt opened: a reload since must not move the range
    // onto other lines; the controller refuses it when they changed on disk.
    const RecordSpeakerScope lines = seen_ ? scopeOf(*seen_, line_, single_, onlyHere_) : scope();
    // The range is already worked out, so closing cannot alter it. reader_ is still read after
    // this signal, so the host has to keep the prompt alive until commit returns.
    emit finished();
    reader_->setSpeaker(typed, lines);
}

void RecordSpeakerPrompt::submit() {
    const QStringList shown = shownOffers();
    // The highlight is an index into the row, which update filled from the same shownOffers. The
    // bounds test covers a list that has become shorter since.
    if (const std::optional<int> chosen = offers_.chosen();
        chosen && *chosen >= 0 && *chosen < shown.size()) {
        commit(shown[*chosen]);
        return;
    }
    const TranscriptRecord* rec = record();
    // Takes in the known names and is not cut to kShownOffers, so typed text can also match a name
    // that is not on display.
    const QStringList all =
        rec ? offersOf(*rec, currentSpeaker(), suggestions_ + known_) : QStringList();
    commit(NameOffers::canonicalName(name_, all));
}

QStringList RecordSpeakerPrompt::shownOffers() const {
    const TranscriptRecord* shown = record();
    if (!shown) {
        return {};
    }
    const std::optional<QString> current = currentSpeaker();
    const QString typed = name_.trimmed();
    // While the field is blank or still as prepared, the list below is shown without the known
    // names. Changing a prefilled "Anna" to "Ann" switches to matches that include them, and
    // clearing the field switches back.
    if (!typed.isEmpty() && name_ != opened_) {
        return NameOffers::nameSuggestions(typed, offersOf(*shown, current, suggestions_ + known_),
                                           kShownOffers);
    }
    return offersOf(*shown, current, suggestions_).mid(0, kShownOffers);
}

void RecordSpeakerPrompt::update() {
    std::vector<NameOffers::Offer> offers;
    for (const QString& name : shownOffers()) {
        offers.push_back({.label = std::nullopt, .name = name});
    }
    offers_.setOffers(std::move(offers));
    // Needed even when the offers stay the same, since canApply and scopeText depend on the same
    // inputs.
    emit stateChanged();
}

bool RecordSpeakerPrompt::isAnonymousLabel(const QString& speaker) {
    // Matches "S1" and "S12", but not "S", "s1" or "S1a". Being static, the pattern is built only
    // once.
    static const QRegularExpression label(QStringLiteral("^S\\d+$"));
    return label.match(speaker).hasMatch();
}

QStringList RecordSpeakerPrompt::offersOf(const TranscriptRecord& record,
                                          const std::optional<QString>& current,
                                          const QStringList& names) {
    QStringList offers;
    const auto add = [&](const QString& name) {
        // Without a current speaker nothing is left out here. Both comparisons heed case, so
        // "Anna" and "anna" would be two offers.
        if (name != current && !offers.contains(name)) {
            offers.append(name);
        }
    };
    // The record's own names go in first, so they lead the list and a repeat in `names` is
    // dropped.
    for (const QString& speaker : record.speakersInOrder()) {
        if (!isAnonymousLabel(speaker)) {
            add(speaker);
        }
    }
    for (const QString& name : names) {
        add(name);
    }
    return offers;
}

bool RecordSpeakerPrompt::speaksOutsidePassage(const TranscriptRecord& record, int line,
                                               bool single) {
    const std::optional<QString> speaker = single ? std::nullopt : speakerOf(record, line);
    if (!speaker) {
        return false;
    }
    const TranscriptRecord::LineRange passage = record.passage(line);
    return record.lineCount(*speaker) > passage.last - passage.first + 1;
}

RecordSpeakerScope RecordSpeakerPrompt::scopeOf(const TranscriptRecord& record, int line,
                                                bool single, bool onlyHere) {
    if (single) {
        return RecordSpeakerScope::shownLines(record, line, line);
    }
    const std::optional<QString> speaker = speakerOf(record, line);
    // onlyHere has an effect only when the speaker has lines elsewhere. A box left on for someone
    // heard in this passage alone still gives the scope by name. Lines without a speaker fall
    // through to the passage, as there is no name to go by.
    if (speaker && !(onlyHere && speaksOutsidePassage(record, line, single))) {
        return RecordSpeakerScope::everyLine(*speaker);
    }
    const TranscriptRecord::LineRange passage = record.passage(line);
    return RecordSpeakerScope::shownLines(record, passage.first, passage.last);
}

QString RecordSpeakerPrompt::scopeTextOf(const TranscriptRecord& record,
                                         const RecordSpeakerScope& scope,
                                         const std::optional<QString>& current) {
    if (const QString* oldName = scope.oldName()) {
        return L10n::pair(
            QStringLiteral("「%@」的所有句子（%@ 句）都用这个名字，笔记里的名字也一起改。"
                           "输入这份记录里另一位说话人的名字，就把两人合并。"),
            QStringLiteral("Every line of %1$@ (%2$@) gets this name, and so does the name in "
                           "the notes. Typing the name of another speaker in this record merges "
                           "the two."),
            {*oldName, QString::number(record.lineCount(*oldName))});
    }
    // Without an old name the scope must hold a range, or std::get would throw.
    const auto& lines = std::get<RecordSpeakerScope::Lines>(scope.scope);
    const int count = lines.last - lines.first + 1;
    // A passage of one line gets the same words as a prompt for a single line.
    if (count <= 1) {
        return L10n::text(QStringLiteral("只改这一句，其他句子不变。 / Only this line changes."));
    }
    if (current) {
        // Both languages take the values in one order, the count and then the name.
        return L10n::pair(
            QStringLiteral("只改这一段的 %@ 句，「%@」的其他句子不变。"),
            QStringLiteral("Only the %1$@ lines of this passage change. The other lines of %2$@ "
                           "stay as they are."),
            {QString::number(count), *current});
    }
    // Reached when the lines have no speaker, so there is no name whose other lines could be
    // mentioned.
    return L10n::pair(QStringLiteral("这一段的 %@ 句归到这个名字下。"),
                      QStringLiteral("The %@ lines of this passage go under this name."),
                      {QString::number(count)});
}

// This text and those below are built at each read and not stored, so textsChanged is enough to
// renew them after a language change.
QString RecordSpeakerPrompt::titleText() const {
    return L10n::text(QStringLiteral("说话人姓名 / Speaker name"));
}

QString RecordSpeakerPrompt::namePlaceholder() const {
    return L10n::text(QStringLiteral("姓名 / Name"));
}

QString RecordSpeakerPrompt::onlyHereText() const {
    return L10n::text(
        QStringLiteral("只改这一段，这是另一个人 / Only this passage, it is someone else"));
}

QString RecordSpeakerPrompt::cancelText() const {
    return L10n::text(QStringLiteral("取消 / Cancel"));
}

QString RecordSpeakerPrompt::okText() const {
    return L10n::text(QStringLiteral("确定 / OK"));
}

} // namespace corvela
