/*
 * Drives one import from the start request to a saved record. start() checks that a run may begin,
 * copies the configuration and launches run() through drive(), whose callback turns an error into
 * a stage. run() works on the shared lines_ in a fixed order: recognition, speaker merging, text
 * check and optional translation, then either finishAgain(), when target_ names an existing
 * record, or notes, title, questions and the saving of a new one. The pipeline can be destroyed
 * during a co_await, so members are touched afterwards only once a QPointer to it has been
 * checked.
 */
#include "import/ImportPipeline.h"

#include "async/CoreAwait.h"
#include "languages/OnDeviceProvider.h"
#include "llm/LlmClient.h"
#include "notes/LlmChatModel.h"
#include "questions/QuestionsEngine.h"
#include "records/RecordFiles.h"
#include "records/RecordSections.h"
#include "records/RecordTitle.h"
#include "settings/DefaultLanguage.h"
#include "settings/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace corvela {

namespace {

QString translationName(ImportPipeline::Translation translation) {
    switch (translation) {
    case ImportPipeline::Translation::off:
        return QStringLiteral("off");
    case ImportPipeline::Translation::onDevice:
        return QStringLiteral("apple");
    case ImportPipeline::Translation::ai:
        return QStringLiteral("ai");
    }
    return {};
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The arguments are taken by value so that they live in the coroutine frame for the whole run.
// self is tested twice because the pipeline may go away before the first step or while run() is
// suspended; in both cases ended is not called, as it uses self without a check of its own.
QCoro::Task<> drive(QPointer<ImportPipeline> self, QString path, ImportPipeline::Config config,
                    std::shared_ptr<CancellationToken> cancel,
                    std::function<void(const ImportPipeline::Result&)> ended) {
    if (!self) {
        co_return;
    }
    const ImportPipeline::Result result = co_await self->run(path, config, cancel);
    if (self) {
        ended(result);
    }
}

} // namespace

// Does nothing without a file, during a busy stage, after a source error or once the host is gone.
// An active session is the one refusal that leaves a message, and the stage stays as it was.
void ImportPipeline::start() {
    const auto engine = engine_.lock();
    if (!file_ || stage_.busy() || sourceError_ || !engine) {
        return;
    }
    if (engine->eventActive()) {
        update(statusLine_,
               Wording::of(QStringLiteral(
                   "会议进行中，结束后再导入 / a session is running; import after it ends")));
        return;
    }
    // The run works on this copy, so later edits to config_ do not reach an import already under
    // way.
    const Config config = config_;
    resetProgress();
    startedAt_ = now();
    setStage(Stage::of(Stage::Kind::transcribing));
    log(pelnor::LogLevel::Info,
        QStringLiteral("[import] start ") + fileName_ + QStringLiteral(": asr=") +
            storedName(config.asr) + QStringLiteral(" lang=") + config.language +
            QStringLiteral(" translate=") + translationName(config.translation) +
            QStringLiteral(" notes=") + config.notes.text() + QStringLiteral(" qa=") +
            boolText(config.makeQa) + QStringLiteral(" speakers=") + boolText(config.speakers) +
            QStringLiteral(" project=") + config.project);
    QPointer<ImportPipeline> self(this);
    const QString path = *file_;
    auto ended = [self](const Result& result) {
        // Only errors set a stage here, since run() sets the done stage itself after saving. A
        // kept error means the record is held until it can be written, so it gets its own stage
        // and log text instead of counting as failed.
        if (!result) {
            if (result.error().cancelled) {
                self->setStage(Stage::of(Stage::Kind::cancelled));
                self->log(pelnor::LogLevel::Info, QStringLiteral("[import] cancelled"));
            } else {
                const bool kept = result.error().kept;
                self->setStage(kept ? Stage::keptForLater(result.error().message)
                                    : Stage::failed(result.error().message));
                self->log(pelnor::LogLevel::Warn,
                          (kept ? QStringLiteral("[import] kept to be saved once there is room: ")
                                : QStringLiteral("[import] failed: ")) +
                              result.error().logText);
            }
        }
        self->update(self->cancelling_, false);
        self->worker_ = MainTask();
    };
    worker_ =
        MainTask::start([self, path, config, ended](std::shared_ptr<CancellationToken> cancel) {
            return drive(self, path, config, std::move(cancel), ended);
        });
}

// An empty string means the line has no speaker, which callers store as no speaker at all. A
// number without an entry in speakerNames_ falls back to S plus the number, so speaker 2 becomes
// "S2".
QString ImportPipeline::speakerLabel(const Line& line) const {
    if (!line.speaker) {
        return {};
    }
    return speakerNames_.value(*line.speaker, QStringLiteral("S") + QString::number(*line.speaker));
}

// Cancellation and failure come back as a RunError, and a later step runs only when the one before
// it allows it. The local engine pointer keeps the host alive across all the awaits, which
// finishAgain() relies on because it receives the host by reference.
QCoro::Task<ImportPipeline::Result> ImportPipeline::run(QString path, Config config,
                                                        std::shared_ptr<CancellationToken> cancel) {
    const auto engine = engine_.lock();
    if (!engine) {
        co_return Result{};
    }
    QPointer<ImportPipeline> self(this);
    const Settings& settings = services_.settings;

    // A project name of nothing but blanks counts as not chosen, and the host's target project
    // takes its place.
    QString project = config.project.trimmed();
    if (project.isEmpty()) {
        project = engine->targetProject();
    }
    // A project removed since it was chosen is not made again behind the user's back.
    if (!engine->kbProjects().contains(project)) {
        co_return std::unexpected(RunError::of(Failure{Failure::Kind::projectGone, project}));
    }
    runProject_ = project;
    QList<Vocabulary::Entry> entries = engine->globalVocabulary();
    // The project was typed or chosen: its file is read only below the knowledge base.
    if (const auto path =
            RecordFiles::projectFile(engine->kbRoot(), project, QStringLiteral("词表.md"))) {
        QFile vocabulary(*path);
        if (vocabulary.open(QIODevice::ReadOnly)) {
            entries += Vocabulary::parse(QString::fromUtf8(vocabulary.readAll()));
        }
    }
    const QStringList hotwords = Vocabulary::hotwords(entries);

    const Result recognized = co_await recognize(path, config, entries, hotwords, cancel);
    // self has to be tested before lines_ or any other member is read. An error from recognize()
    // is passed on unchanged, ahead of the separate test for cancellation.
    if (!self) {
        co_return std::unexpected(RunError::cancellation());
    }
    if (!recognized) {
        co_return recognized;
    }
    if (cancel->isCancelled()) {
        co_return std::unexpected(RunError::cancellation());
    }
    if (lines_.empty()) {
        co_return std::unexpected(RunError::of(Failure{Failure::Kind::nothingRecognized, {}}));
    }
    // This must come before the names are taken from the record below: it can clear speakerNames_,
    // and the votes there are counted per merged speaker number.
    applySpeakerAliases();
    // The test is whether checkText() returned a value, not how large it is. Zero changed lines is
    // a normal outcome and goes on; only an empty optional stops the run.
    if (!co_await checkText(entries, cancel) || !self) {
        co_return std::unexpected(RunError::cancellation());
    }
    const std::optional<pelnor::KbFile> again = target_;
    if (again) {
        // From here on the times are the record's, and the speakers keep the names the record
        // gave them at the same moments.
        const auto saved = engine->loadRecord(*again);
        if (saved && saved->audioSpans && !saved->audioSpans->empty()) {
            const auto& spans = *saved->audioSpans;
            for (Line& line : lines_) {
                // The end is worked out before line.t is overwritten, because a line without an
                // end falls back to line.t, which must still be the time in the audio and not one
                // already converted.
                const double end =
                    TranscriptRecord::AudioSpan::transcriptTime(spans, line.end.value_or(line.t));
                line.t = TranscriptRecord::AudioSpan::transcriptTime(spans, line.t);
                line.end = end;
            }
        }
        // The middle of each line is compared with the record's lines, so these times have to be
        // collected after the conversion above.
        std::vector<TimedSpeaker> timed;
        for (const Line& line : lines_) {
            timed.push_back({line.t, line.end.value_or(line.t), line.speaker});
        }
        // If the record could not be loaded the list of lines is empty, no name is found, and
        // speakerLabel() falls back to the numbered labels.
        update(speakerNames_,
               speakerNamesByTime(saved ? saved->lines : std::vector<TranscriptRecord::Line>{},
                                  timed));
        emit changed();
    }

    const QString target =
        settings.string(QStringLiteral("targetLanguage"), QStringLiteral("zh-Hans"));
    // Translation is handed a provider too, so one is chosen even when notes are off; the
    // apiProvider setting decides in that case.
    const QString provider =
        config.notes.kind == Notes::Kind::onDevice ? kOnDeviceProvider
        : config.notes.kind == Notes::Kind::api
            ? config.notes.id
            : settings.string(QStringLiteral("apiProvider"), kOnDeviceProvider);
    if (config.translation != Translation::off && !sameLanguage(config.language, target)) {
        setStage(Stage::of(Stage::Kind::translating));
        if (!co_await translateLines(config, target, provider, cancel) || !self ||
            cancel->isCancelled()) {
            co_return std::unexpected(RunError::cancellation());
        }
    }

    // Recognizing again ends here: it replaces the transcript of the existing record and skips the
    // title and the questions, which belong to a new record.
    if (again) {
        co_return co_await finishAgain(*engine, *again, config);
    }

    // Without a known creation time the recording is assumed to have ended just now. With
    // duration_ at 90.5 the start is 90500 ms before now and the end is computed from it by the
    // same amount.
    const QDateTime start =
        created_ ? *created_ : now().addMSecs(-static_cast<qint64>(duration_ * 1000));
    const QDateTime end = start.addMSecs(static_cast<qint64>(duration_ * 1000));
    const QString fileTitle = QFileInfo(fileName_).completeBaseName();
    // With notes off the client is null, so available() is false and the notes, the title
    // suggestion and the questions are all skipped, whatever makeNotes and makeQa say.
    const std::shared_ptr<pelnor::LlmClient> llm =
        config.notes.kind == Notes::Kind::off ? nullptr : engine->makeLlmClient(provider, 15);
    auto available = [&llm] { return llm && llm->available(); };

    QString notes;
    if (available() && config.makeNotes) {
        setStage(Stage::of(Stage::Kind::notes));
        notes = co_await writeNotes(llm, hotwords, start);
        if (!self || cancel->isCancelled()) {
            co_return std::unexpected(RunError::cancellation());
        }
    }
    // The model's title, else the file's.
    QString title = fileTitle;
    // The title does not depend on makeNotes: when no notes were written the prompt input still
    // has the texts of the lines. A missing suggestion keeps the file's name.
    if (available()) {
        QStringList texts;
        for (const Line& line : lines_) {
            texts.append(line.text);
        }
        const auto suggested = co_await RecordTitle::suggestRecordTitle(
            RecordTitle::titlePromptInput(notes, texts), llm, false, settings, services_.log);
        if (!self || cancel->isCancelled()) {
            co_return std::unexpected(RunError::cancellation());
        }
        if (suggested) {
            title = *suggested;
        }
    }
    QString qa;
    if (available() && config.makeQa) {
        const auto answered = co_await questions(llm, start);
        if (!self || cancel->isCancelled()) {
            co_return std::unexpected(RunError::cancellation());
        }
        // A failed extraction becomes an empty section, so the record is still saved without
        // questions.
        qa = answered.value_or(QString());
    }

    setStage(Stage::of(Stage::Kind::saving));
    // The member decides where the record goes, not the local copy made before the awaits, so a
    // value it was given in the meantime is the one used.
    project = runProject_;
    ImportedRecord record{.project = project,
                          .title = title,
                          .start = start,
                          .end = end,
                          .source = fileName_,
                          .lines = {},
                          .notes = notes,
                          .qa = qa};
    for (const Line& line : lines_) {
        const QString label = speakerLabel(line);
        record.lines.push_back(TranscriptRecord::Line{
            .t = line.t,
            .speaker = label.isEmpty() ? std::nullopt : std::optional<QString>(label),
            .text = line.text,
            .translation = line.translation,
            .s = std::nullopt});
    }
    const auto saved = engine->saveImportedRecord(record);
    // A kept record must be told apart before the general failure below, which would report it as
    // lost. Its status travels as both message and log text to the callback in start().
    if (!saved && saved.error().kept) {
        co_return std::unexpected(RunError{.cancelled = false,
                                           .message = saved.error().status,
                                           .logText = saved.error().status.text(),
                                           .kept = true});
    }
    if (!saved) {
        co_return std::unexpected(
            RunError::of(Failure{Failure::Kind::saveFailed, saved.error().status.text()}));
    }
    savedName_ = *saved;
    savedProject_ = project;
    setStage(Stage::of(Stage::Kind::done));
    // Whole seconds, rounded down: 61900 ms is logged as 61 s.
    const auto took = static_cast<qint64>(startedAt_.msecsTo(now()) / 1000);
    log(pelnor::LogLevel::Info,
        QStringLiteral("[import] done: %1 in %2, %3 lines, %4 s for %5 s of audio")
            .arg(*saved, project)
            .arg(lines_.size())
            .arg(took)
            .arg(static_cast<qint64>(duration_)));
    engine->suggestVocabulary(project);
    co_return Result{};
}

// Replaces the transcript of a saved record with lines_ and, if asked, has the host write its
// notes anew. Once the transcript is replaced the import counts as successful, whatever happens to
// the notes.
QCoro::Task<ImportPipeline::Result>
ImportPipeline::finishAgain(ImportHost& engine, pelnor::KbFile target, Config config) {
    QPointer<ImportPipeline> self(this);
    setStage(Stage::of(Stage::Kind::saving));
    std::vector<TranscriptRecord::Line> lines;
    for (const Line& line : lines_) {
        const QString label = speakerLabel(line);
        // In these lines t is the end and s the spoken start, which is how speakerNamesByTime()
        // reads them. A line from 4 to 7 s is stored with s = 4 and t = 7.
        lines.push_back(TranscriptRecord::Line{
            .t = line.end.value_or(line.t),
            .speaker = label.isEmpty() ? std::nullopt : std::optional<QString>(label),
            .text = line.text,
            .translation = line.translation,
            .s = line.t});
    }
    // Loaded before the replacement, as the old number of lines is needed for the log and is gone
    // afterwards.
    const auto before = engine.loadRecord(target);
    if (!engine.replaceRecordTranscript(target, lines)) {
        co_return std::unexpected(RunError::of(
            Failure{Failure::Kind::saveFailed, engine.kbStatus().value_or(Wording()).text()}));
    }
    const auto took = static_cast<qint64>(startedAt_.msecsTo(now()) / 1000);
    log(pelnor::LogLevel::Info,
        QStringLiteral("[import] recognized again: %1 lines in place of %2, %3 s for %4 s of "
                       "audio")
            .arg(lines_.size())
            .arg(before ? before->lines.size() : 0)
            .arg(took)
            .arg(static_cast<qint64>(duration_)));
    if (config.makeNotes && engine.aiAvailable() && engine.canRegenerateNotes()) {
        setStage(Stage::of(Stage::Kind::notes));
        update(notesStatus_,
               Wording::of(QStringLiteral("正在阅读全文… / reading the transcript…")));
        const bool regenerated = co_await engine.regenerateNotes(
            target, [self](const QString& status, const QString& text) {
                if (self) {
                    self->update(self->notesStatus_, Wording::of(status));
                    self->update(self->notesText_, text);
                }
            });
        // The new transcript is already saved at this point, so losing the pipeline is not
        // reported as an error.
        if (!self) {
            co_return Result{};
        }
        // Success clears the status; a failure shows the host's own status and the run still ends
        // as done.
        update(notesStatus_, regenerated ? Wording() : engine.kbStatus().value_or(Wording()));
    }
    savedName_ = QString::fromStdString(target.name);
    savedProject_ = QString::fromStdString(target.project);
    setStage(Stage::of(Stage::Kind::done));
    co_return Result{};
}

// Returns the Markdown of the question section. A failure of the extraction is shown and logged
// here and yields an empty string; the error result is used only when the pipeline has gone away.
QCoro::Task<std::expected<QString, ImportPipeline::RunError>>
ImportPipeline::questions(std::shared_ptr<pelnor::LlmClient> llm, QDateTime start) {
    setStage(Stage::of(Stage::Kind::qa));
    update(notesStatus_,
           Wording::of(QStringLiteral("提取问题并回答… / extracting and answering questions…")));
    const Settings& settings = services_.settings;
    const auto engine = engine_.lock();
    const auto questions = pelnor::QuestionsEngine::create(services_.clock);
    QString language;
    if (settings.boolean(QStringLiteral("notesInDefaultLanguage"), false)) {
        language = DefaultLanguage::choice(DefaultLanguage::currentCode(settings)).modelName;
    }
    questions->set_language(language.toStdString());
    if (engine) {
        questions->set_kb(engine->kb());
    }
    questions->set_llm(pelnor::LlmChatModel::wrap(llm));
    questions->set_auto_answer(true);
    questions->set_general_fallback(settings.boolean(QStringLiteral("qaGeneralFallback"), false));
    std::vector<std::string> texts;
    std::vector<double> times;
    // Line times count from the start of the recording, while the questions get seconds since the
    // epoch. A line at 12.5 s is passed as the start time plus 12.5.
    const double base = static_cast<double>(start.toMSecsSinceEpoch()) / 1000;
    for (const Line& line : lines_) {
        const QString label = speakerLabel(line);
        // The speaker goes in front of the text, as in "S1: hello", because the engine receives
        // only texts and times.
        texts.push_back(
            (label.isEmpty() ? line.text : label + QStringLiteral(": ") + line.text).toStdString());
        times.push_back(line.t + base);
    }
    QPointer<ImportPipeline> self(this);
    const auto items = co_await awaitCore(questions->rebuild(std::move(texts), std::move(times)));
    if (!self) {
        co_return std::unexpected(RunError::cancellation());
    }
    if (!items) {
        log(pelnor::LogLevel::Warn, QStringLiteral("[import] q&a failed: ") +
                                        QString::fromStdString(items.error().display()));
        update(notesStatus_,
               Wording::pair(QStringLiteral("问答提取失败：%@"), QStringLiteral("Q&A failed: %@"),
                             {errorText(items.error())}));
        co_return QString();
    }
    int answered = 0;
    for (const auto& item : *items) {
        // An answer of blanks alone counts as unanswered. qaCount_ shows the answered questions,
        // while the log gives both numbers.
        if (!QString::fromStdString(item.answer).trimmed().isEmpty()) {
            ++answered;
        }
    }
    update(qaCount_, answered);
    log(pelnor::LogLevel::Info, QStringLiteral("[import] q&a: %1 question(s), %2 answered")
                                    .arg(items->size())
                                    .arg(answered));
    co_return RecordSections::qaSectionMarkdown(*items);
}

} // namespace corvela
