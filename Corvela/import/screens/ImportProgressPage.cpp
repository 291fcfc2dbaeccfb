/*
 * Turns the pipeline's current fields into what the progress sheet shows. After follow() has set
 * the pipeline, each of its changes runs update(), which rebuilds everything in one pass: the step
 * rows first, then the bars and previews that depend on the states found for those rows, then the
 * closing line, and last a single signal. The static functions work from their arguments alone and
 * hold the wording and selection rules. Calling update() before follow() does nothing.
 */
#include "import/screens/ImportProgressPage.h"

#include "import/ImportProgress.h"
#include "import/MediaDecoder.h"
#include "languages/L10n.h"

#include <algorithm>

namespace corvela {

namespace {

using Kind = ImportPipeline::Stage::Kind;
using StepState = ImportProgress::StepState;

// The names are those shownSteps() produces and must stay in step with it: a name not listed here
// counts as transcribing.
Kind kindOf(const QString& step) {
    if (step == u"translating") {
        return Kind::translating;
    }
    if (step == u"notes") {
        return Kind::notes;
    }
    if (step == u"qa") {
        return Kind::qa;
    }
    if (step == u"saving") {
        return Kind::saving;
    }
    return Kind::transcribing;
}

QString count(qsizetype n) {
    return QString::number(n);
}

} // namespace

ImportProgressPage::ImportProgressPage(QObject* parent) : QObject(parent) {}

ImportProgressPage::~ImportProgressPage() = default;

void ImportProgressPage::follow(ImportPipeline& importer, Inputs inputs) {
    // A second call is ignored, so update() is connected only once. The pipeline is held by a
    // plain pointer and has to outlive later calls to update().
    if (importer_) {
        return;
    }
    importer_ = &importer;
    inputs_ = std::move(inputs);
    connect(importer_, &ImportPipeline::changed, this, &ImportProgressPage::update);
    // Fills the page at once instead of waiting for the pipeline's next change.
    update();
}

void ImportProgressPage::update() {
    if (!importer_) {
        return;
    }
    const ImportPipeline& importer = *importer_;
    const Stage& stage = importer.stage();
    const ImportPipeline::Config& config = importer.config();
    const bool again = importer.target().has_value();
    // An unset function counts as no engine; calling an empty std::function would throw.
    const bool ai = inputs_.aiAvailable && inputs_.aiAvailable();

    std::vector<ImportStepRow> rows;
    // 0 is pending, 1 running and 2 done. A step that is not shown keeps 0 here, which hides its
    // bar and preview further down.
    int recognitionState = 0;
    int translationState = 0;
    int notesState = 0;
    for (const QString& step : shownSteps(config, again, ai)) {
        const int state = static_cast<int>(ImportProgress::stepState(kindOf(step), stage.kind));
        ImportStepRow row{.step = step, .state = state};
        if (step == u"transcribing") {
            recognitionState = state;
            row.title = L10n::text(QStringLiteral("语音识别 / Recognition"));
            row.detail =
                recognitionDetail(state, importer.recognized(), importer.duration(), importer.eta(),
                                  static_cast<int>(importer.lines().size()),
                                  static_cast<int>(importer.speakerNames().size()));
        } else if (step == u"translating") {
            translationState = state;
            row.title = L10n::text(QStringLiteral("翻译 / Translation"));
            // Left empty until there is a line to translate, so the row does not read "0 / 0".
            if (importer.toTranslate() >= 1) {
                row.detail = count(importer.translated()) + QStringLiteral(" / ") +
                             count(importer.toTranslate());
            }
        } else if (step == u"notes") {
            notesState = state;
            // A repeated run has no separate "qa" row, so this title names both.
            row.title = again ? L10n::text(QStringLiteral("笔记与问答 / Notes & Q&A"))
                              : L10n::text(QStringLiteral("笔记 / Notes"));
            row.detail = notesDetail(importer.notesText(), importer.notesStatus());
        } else if (step == u"qa") {
            row.title = L10n::text(QStringLiteral("问答 / Q&A"));
            if (state == 2) {
                row.detail = L10n::pair(QStringLiteral("%@ 条已回答"),
                                        QStringLiteral("%@ answered"), {count(importer.qaCount())});
            } else if (state == 1) {
                // The pipeline has one status for notes and answers, so this row reads the same
                // field as the notes row.
                row.detail = importer.notesStatus().text();
            }
        } else {
            // Takes "saving", the one name from shownSteps() not matched above.
            row.title = L10n::text(QStringLiteral("存入项目 / Filed in the project"));
            if (importer.savedName()) {
                row.detail = L10n::pair(QStringLiteral("「%@」：%@"), QStringLiteral("%@: %@"),
                                        {importer.savedProject(), *importer.savedName()});
            }
        }
        rows.push_back(std::move(row));
    }
    steps_.setRows(std::move(rows));

    const bool recognizing = recognitionState != 0;
    duration_ = importer.duration();
    // Kept within the duration so the bar cannot overrun: 61.2 of 60 seconds becomes 60.
    recognized_ = std::min(importer.recognized(), duration_);
    // Anything but pending counts, so the bar and the last lines stay once recognition is done. An
    // unknown duration of 0 gives the bar no scale and hides it.
    showsRecognitionBar_ = recognizing && duration_ > 0;
    previewLines_ =
        recognizing ? lastLines(importer.lines(), importer.speakerNames()) : QStringList();
    partial_ = recognizing ? importer.partial() : QString();

    translated_ = importer.translated();
    toTranslate_ = importer.toTranslate();
    // Unlike the recognition bar, this one goes away when its step ends.
    showsTranslationBar_ = translationState == 1 && toTranslate_ >= 1;
    notesPreview_ = notesState == 1 ? notesTail(importer.notesText()) : QString();

    switch (stage.kind) {
    case Kind::done:
        closingKind_ = QStringLiteral("done");
        break;
    case Kind::cancelled:
        closingKind_ = QStringLiteral("cancelled");
        break;
    case Kind::failed:
        // `kept` only separates two kinds of failure here; the text is the stage's own message for
        // both.
        closingKind_ = stage.kept ? QStringLiteral("kept") : QStringLiteral("failed");
        break;
    default:
        // Cleared for any other stage, so the ending of an earlier run does not linger.
        closingKind_.clear();
    }
    double elapsed = 0;
    // Only the "done" text shows a time. Without both clock functions it stays 0; 83500 ms becomes
    // 83.5 seconds.
    if (stage.kind == Kind::done && inputs_.startedAt && inputs_.now) {
        elapsed = static_cast<double>(inputs_.startedAt().msecsTo(inputs_.now())) / 1000.0;
    }
    closingText_ = closingTextOf(stage, elapsed);
    decodeNote_ = importer.decodeNote();
    statusLine_ = importer.statusLine();
    // Sent once all fields are set, because the properties share this signal and a binding may
    // read several of them together.
    emit changed();
}

QString ImportProgressPage::recognitionDetail(int state, double recognized, double duration,
                                              std::optional<double> eta, int lineCount,
                                              int speakerNames) {
    if (state == 2) {
        // Lines may have no named speakers at all, yet someone spoke: one line and no names reads
        // "1 line, 1 speaker".
        const int speakers = std::max(1, speakerNames);
        // The English forms vary with both numbers separately, while the Chinese one fits all four
        // cases. The placeholders stand in the same order in both, lines before speakers.
        return L10n::pair(QStringLiteral("%@ 句，%@ 位说话人"),
                          lineCount == 1
                              ? (speakers == 1 ? QStringLiteral("%@ line, %@ speaker")
                                               : QStringLiteral("%@ line, %@ speakers"))
                              : (speakers == 1 ? QStringLiteral("%@ lines, %@ speaker")
                                               : QStringLiteral("%@ lines, %@ speakers")),
                          {count(lineCount), count(speakers)});
    }
    if (state != 1) {
        return {};
    }
    QString text = MediaDecoder::clockText(recognized) + QStringLiteral(" / ") +
                   MediaDecoder::clockText(duration);
    // A missing, zero or negative estimate is left out. The parts are appended independently, so
    // the line count can follow the clock directly.
    if (eta && *eta > 0) {
        text += QStringLiteral(" · ") + L10n::pair(QStringLiteral("预计还需 %@"),
                                                   QStringLiteral("about %@ left"),
                                                   {ImportProgress::timeLeftText(*eta)});
    }
    if (lineCount > 0) {
        text += QStringLiteral(" · ") +
                L10n::pair(QStringLiteral("%@ 句"),
                           lineCount == 1 ? QStringLiteral("%@ line") : QStringLiteral("%@ lines"),
                           {count(lineCount)});
    }
    return text;
}

QString ImportProgressPage::speakerPrefix(const Line& line, const QMap<int, QString>& names) {
    if (!line.speaker) {
        return {};
    }
    // Looks the speaker up without inserting, so an unnamed one falls back to its number.
    const auto name = names.constFind(*line.speaker);
    return (name != names.constEnd() ? *name : QStringLiteral("S") + count(*line.speaker)) +
           QStringLiteral(": ");
}

QStringList ImportProgressPage::lastLines(const std::vector<Line>& lines,
                                          const QMap<int, QString>& names) {
    QStringList shown;
    // The size is unsigned, so subtracting 3 from a shorter list would wrap around. Five lines
    // start at index 2; two lines start at 0.
    const std::size_t from = lines.size() > 3 ? lines.size() - 3 : 0;
    for (std::size_t i = from; i < lines.size(); ++i) {
        shown << speakerPrefix(lines[i], names) + lines[i].text;
    }
    return shown;
}

QString ImportProgressPage::notesDetail(const QString& notesText, const Wording& notesStatus) {
    if (notesText.isEmpty()) {
        return notesStatus.text();
    }
    // Counted in code points: a character outside the 16-bit range is one here but two in
    // QString::size().
    return L10n::pair(QStringLiteral("约 %@ 字"), QStringLiteral("about %@ characters"),
                      {count(notesText.toUcs4().size())});
}

QString ImportProgressPage::notesTail(const QString& notesText) {
    // Cut by code points so the tail cannot begin in the middle of a surrogate pair. Of 450
    // characters the first 150 are dropped.
    const QList<uint> characters = notesText.toUcs4();
    constexpr qsizetype kShown = 300;
    if (characters.size() <= kShown) {
        return notesText;
    }
    const QList<uint> tail = characters.mid(characters.size() - kShown);
    // QList<uint> and char32_t are both 32 bits wide; the cast only gives fromUcs4() the pointer
    // type it takes.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(tail.constData()), tail.size());
}

Wording ImportProgressPage::closingTextOf(const Stage& stage, double elapsedSeconds) {
    switch (stage.kind) {
    case Kind::done:
        return Wording::pair(QStringLiteral("处理完成，用时 %@，可以关闭了"),
                             QStringLiteral("Done in %@; you can close this"),
                             {MediaDecoder::clockText(elapsedSeconds)});
    case Kind::cancelled:
        return Wording::of(QStringLiteral("已取消，没有保存 / cancelled, nothing saved"));
    case Kind::failed:
        // The pipeline words its own failures, so the message passes through unchanged.
        return stage.message;
    default:
        return {};
    }
}

// The order of the appends is the order on the page. A first run with translation, a notes engine,
// notes and answers all on gives transcribing, translating, notes, qa, saving; a repeated one with
// the same settings and an AI engine at hand gives only the first three.
QStringList ImportProgressPage::shownSteps(const ImportPipeline::Config& config,
                                           bool recognizeAgain, bool aiAvailable) {
    using Translation = ImportPipeline::Translation;
    const bool notesEngine = config.notes.kind != ImportPipeline::Notes::Kind::off;
    QStringList steps{QStringLiteral("transcribing")};
    if (config.translation != Translation::off) {
        steps << QStringLiteral("translating");
    }
    // A first run depends on the notes engine chosen in its config. A repeated run ignores that
    // choice and asks whether an AI engine is available now.
    if (recognizeAgain ? config.makeNotes && aiAvailable : notesEngine && config.makeNotes) {
        steps << QStringLiteral("notes");
    }
    if (!recognizeAgain && notesEngine && config.makeQa) {
        steps << QStringLiteral("qa");
    }
    // A repeated run already has its target, so no row for filing is shown.
    if (!recognizeAgain) {
        steps << QStringLiteral("saving");
    }
    return steps;
}

} // namespace corvela
