/*
 * Runs a media file through a recognizer and collects the lines. A worker thread decodes and feeds
 * the audio to the recognizer and, if one is loaded, the speaker diarizer, while a coroutine reads
 * transcript events and appends lines. The two sides meet in a shared clock guarded by its lock:
 * the feeder records how much was fed, the event loop how much was recognized, and the gap between
 * them holds the feeder back. After the last block, the recognizer is given time to catch up, then
 * finished, and the event loop is awaited before success is returned.
 */
#include "import/ImportPipeline.h"

#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "import/ImportRecognitionClock.h"
#include "import/ImportSpeakerState.h"
#include "languages/LanguageCatalog.h"
#include "languages/VocabularyCorrector.h"
#include "recognition/Hotwords.h"
#include "recognition/ModelStore.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace corvela {

namespace {

using namespace std::chrono_literals;

// Samples per second, used to turn sample counts into seconds and back: 32000 samples are 2 s.
constexpr double kRate = 16000;
// This and the constants below are in seconds. Feeding may be kLead ahead of recognition, and
// gains kLeadStep more whenever kStallSeconds pass without a final result.
constexpr double kLead = 40;
constexpr double kLeadStep = 10;
constexpr double kStallSeconds = 3;
// These two end the wait after the last block: the gap has shrunk to kDrainLag, or no event has
// come for kSilentSeconds.
constexpr double kDrainLag = 1;
constexpr double kSilentSeconds = 6;

double since(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Blocks the calling thread until `future` is ready or `cancel` is cancelled.
template <class T, class E>
void waitUnlessCancelled(const pelnor::Future<T, E>& future, const CancellationToken& cancel) {
    // The wait is cut into 50 ms slices so that a cancel is noticed soon. Nothing tells the caller
    // which of the two ended it, so the caller has to look at the token itself.
    while (!future.wait_for(50ms) && !cancel.isCancelled()) {
    }
}

// How the feeding thread ended.
struct FeedEnd {
    // Set when the decoder reported an error. With this empty and `cancelled` false, the file was
    // read to its end.
    std::optional<MediaDecoder::Failure> failure;
    bool cancelled = false;
};

std::shared_ptr<SpeakerDiarizer>
loadSpeakerDiarizer(pelnor::speech::SpeakerDiarizerModel preferred,
                    std::optional<pelnor::speech::SpeakerDiarizerModel> fallback,
                    bool belowHardwareLine) {
    const auto placement = SpeakerDiarizer::loadPlacement(belowHardwareLine);
    // The preferred model comes first. A missing fallback is an empty optional and is passed over,
    // so null is returned when no candidate could be loaded.
    for (const auto& model : {std::optional(preferred), fallback}) {
        if (!model) {
            continue;
        }
        try {
            return SpeakerDiarizer::create(SpeakerDiarizer::makeBackend(*model, placement), *model);
        } catch (const std::exception&) {
            // The fallback is tried; both failing is logged by the caller.
        }
    }
    return nullptr;
}

// Ends a stage that failed or was cancelled: the feeding stops, the recognizer is stopped,
// and the event task is left to end by itself.
QCoro::Task<ImportPipeline::Result> stopWith(std::shared_ptr<Transcriber> transcriber,
                                             std::shared_ptr<CancellationToken> cancel,
                                             ImportPipeline::RunError error) {
    // The parameters are held by value, so the recognizer and the token stay alive while this
    // coroutine is suspended, even if the caller's copies are gone.
    cancel->cancel();
    co_await transcriber->stop();
    co_return std::unexpected(std::move(error));
}

// Ends the recognizer at the end of the file and says so through `finished` (true).
QCoro::Task<> finishInto(std::shared_ptr<Transcriber> transcriber, pelnor::Promise<bool> finished) {
    co_await transcriber->finish();
    finished.set(true);
}

} // namespace

// Takes both positions in seconds of audio. The remaining time assumes that the speed so far
// holds: 60 s of a 600 s file recognized in 30 s gives 30 * 540 / 60 = 270 s. Up to 10 s
// recognized, the old estimate is kept, because so short a sample says little and a zero would
// divide by zero.
void ImportPipeline::publishProgress(double fed, double recognized) {
    fed_ = fed;
    recognized_ = recognized;
    const double elapsed = since(startedAt_.toStdSysMilliseconds(), services_.clock->wall());
    if (recognized > 10 && recognized < duration_) {
        eta_ = elapsed * (duration_ - recognized) / recognized;
    } else if (recognized >= duration_) {
        eta_ = 0.0;
    }
    emit changed();
}

// The precise engine is tested first, so `speechAnalyzer` has no effect on it. If its model is not
// available, the result is an error and not another recognizer.
QCoro::Task<std::expected<std::shared_ptr<Transcriber>, ImportPipeline::Failure>>
ImportPipeline::makeTranscriber(Config config, bool speechAnalyzer, QString context) {
    const Settings& settings = services_.settings;
    if (config.asr == RecognizerEngine::precise) {
        const QString size =
            settings.string(QStringLiteral("qwenModelSize"), QStringLiteral("0.6B"));
        if (!services_.preciseAllowed || !ModelStore::isInstalled(size)) {
            co_return std::unexpected(
                Failure{Failure::Kind::engineUnavailable,
                        QStringLiteral("精细模型未下载 / precise model not downloaded")});
        }
        const ModelStore::PreciseModel files = ModelStore::preciseModel(size);
        const QString folder = ModelStore::modelFolder(size);
        pelnor::LocalAsrConfig asr;
        asr.modelPath = (folder + u'/' + files.model).toStdString();
        asr.mmprojPath = (folder + u'/' + files.mmproj).toStdString();
        // The language stays unset when the catalog has no name for it.
        if (const auto name = LanguageCatalog::preciseLanguageName(config.language)) {
            asr.language = name->toStdString();
        }
        const int cores = QThread::idealThreadCount();
        // Half the cores from four upwards, otherwise two: 8 cores give 4 threads, and 1 or 3
        // cores give 2.
        asr.nThreads = static_cast<std::uint32_t>(cores >= 4 ? cores / 2 : 2);
        asr.useGpu = true;
        asr.maxSegmentSecs = 12.0f;
        asr.silenceMs = 600;
        asr.minSpeechMs = 300;
        asr.minRms = 0.004f;
        asr.partialSecs = 0.0f;
        for (const QString& language : LanguageCatalog::preciseExpectedLanguages(
                 settings.string(QStringLiteral("targetLanguage"), QStringLiteral("zh-Hans")),
                 services_.preferredLanguages)) {
            asr.expectedLanguages.push_back(language.toStdString());
        }
        asr.context = context.toStdString();
        co_return services_.precise(std::move(asr));
    }
    if (!speechAnalyzer) {
        co_return services_.classic();
    }
    co_return services_.speechAnalyzer();
}

// The analyzer is used when the precise engine was not chosen, the classic one is not forced by
// the setting, and the language is supported.
bool ImportPipeline::usesSpeechAnalyzer(const Config& config) const {
    return config.asr != RecognizerEngine::precise &&
           !services_.settings.boolean(QStringLiteral("classicSpeech"), false) &&
           services_.speechAnalyzerSupports(config.language);
}

// The vocabulary correction runs before the empty check, so a piece that it reduces to nothing
// adds no line and uses up no id.
void ImportPipeline::appendLine(const Piece& piece, const Vocabulary::Corrector& corrector) {
    const QString text = corrector.apply(piece.text);
    if (text.isEmpty()) {
        return;
    }
    // The id is the number of lines before this one, so it matches the index at which the line is
    // added. Speaker numbers below 1 are stored as no speaker.
    Line line{.id = static_cast<int>(lines_.size()),
              .t = piece.t,
              .text = text,
              .speaker = piece.speaker && *piece.speaker >= 1 ? piece.speaker : std::nullopt,
              .translation = std::nullopt,
              .end = piece.end};
    // A new speaker's default name follows the order of appearance and not the diarizer's number:
    // starting with no names, speaker 7 heard first becomes S1 and speaker 3 after it S2. An
    // existing name is left alone.
    if (line.speaker && !speakerNames_.contains(*line.speaker)) {
        speakerNames_.insert(*line.speaker,
                             QStringLiteral("S") + QString::number(speakerNames_.size() + 1));
    }
    lines_.push_back(std::move(line));
    emit changed();
}

QCoro::Task<> ImportPipeline::readEvents(std::shared_ptr<Transcriber> transcriber,
                                         std::shared_ptr<Clock> clock,
                                         std::shared_ptr<SpeakerState> speakers,
                                         std::shared_ptr<const Vocabulary::Corrector> corrector) {
    // The loop can outlive the pipeline, so the wall clock and the log function are copied here,
    // and `self` is tested before lines or status are changed.
    QPointer<ImportPipeline> self(this);
    const auto wallClock = services_.clock;
    const auto logTo = services_.log;
    const auto events = transcriber->events();
    double previousEnd = 0;
    std::optional<std::chrono::system_clock::time_point> lastPartial;
    while (true) {
        const auto next = co_await awaitCore(events->next());
        // An error and the end of the stream are treated alike: both end the loop.
        if (!next || !*next) {
            break;
        }
        const TranscriptEvent& event = **next;
        const auto now = wallClock->wall();
        {
            // Partial and status events count here too, so a recognizer that is still sending
            // those is not taken for silent in the wait after the last block.
            std::lock_guard lock(clock->lock);
            clock->lastEvent = now;
        }
        if (event.is<TranscriptEvent::Partial>()) {
            // Shows at most about five partials a second. With partials at 0, 0.1 and 0.25 s, the
            // first and third are shown and the second is dropped, not postponed.
            if (self && (!lastPartial || since(*lastPartial, now) > 0.2)) {
                lastPartial = now;
                self->update(self->partial_, event.as<TranscriptEvent::Partial>().text);
            }
            continue;
        }
        if (event.is<TranscriptEvent::Status>()) {
            const QString& text = event.as<TranscriptEvent::Status>().text;
            if (logTo) {
                logTo(pelnor::LogLevel::Info, (QStringLiteral("[import] ") + text).toStdString());
            }
            if (self) {
                self->update(self->statusLine_, Wording::of(text));
            }
            continue;
        }
        // Without runs there are no times to read, and front() and back() below need at least one
        // run. The line is placed at the previous end, without a speaker, and neither the clock
        // nor `previousEnd` moves.
        if (event.is<TranscriptEvent::FinalTimed>() &&
            event.as<TranscriptEvent::FinalTimed>().runs.empty()) {
            if (self) {
                self->appendLine(Piece{event.as<TranscriptEvent::FinalTimed>().text, previousEnd,
                                       std::nullopt, std::nullopt},
                                 *corrector);
            }
            continue;
        }
        // A plain Final carries no times, so it is taken to span from the previous end to what has
        // been fed so far: with a previous end of 12 s and 20 s fed, it covers 12 to 20 s.
        double from = previousEnd;
        double to = 0;
        {
            std::lock_guard lock(clock->lock);
            if (event.is<TranscriptEvent::Final>()) {
                to = clock->fed;
            } else if (event.is<TranscriptEvent::FinalTimed>()) {
                from = event.as<TranscriptEvent::FinalTimed>().runs.front().start;
                to = event.as<TranscriptEvent::FinalTimed>().runs.back().end;
            } else {
                // Ranges are counted in samples: 32000 to 80000 is 2 to 5 s.
                from = static_cast<double>(event.as<TranscriptEvent::FinalRange>().start) / kRate;
                to = static_cast<double>(event.as<TranscriptEvent::FinalRange>().end) / kRate;
            }
            // The maximum keeps the recognized position from moving back if a result ends before
            // an earlier one. A final result also restarts the stall timer and takes back any
            // extra lead the feeder had granted itself.
            clock->recognized = std::max(clock->recognized, to);
            clock->lastFinal = now;
            clock->extra = 0;
        }
        // Awaited after the lock is released, so the feeder can go on using the clock. The next
        // event is not read until this is done, which keeps the lines in the order of their
        // events.
        const std::vector<Piece> pieces =
            co_await attribute(event, from, to, speakers, transcriber);
        previousEnd = to;
        if (self) {
            for (const Piece& piece : pieces) {
                self->appendLine(piece, *corrector);
            }
        }
    }
    if (logTo) {
        logTo(pelnor::LogLevel::Info, (speakers->report()).toStdString());
    }
}

QCoro::Task<ImportPipeline::Result>
ImportPipeline::recognize(QString path, Config config, QList<Vocabulary::Entry> entries,
                          QStringList hotwords, std::shared_ptr<CancellationToken> cancel) {
    QPointer<ImportPipeline> self(this);
    // Decided once: a setting switched while the import starts changes neither the recognizer
    // nor whether its failed start falls back to the classic one.
    const bool speechAnalyzer = usesSpeechAnalyzer(config);
    auto made = co_await makeTranscriber(config, speechAnalyzer, QString());
    if (!made) {
        co_return std::unexpected(RunError::of(made.error()));
    }
    std::shared_ptr<Transcriber> transcriber = *made;

    auto speakers = std::make_shared<SpeakerState>();
    const ModelStore::Device device{services_.preciseAllowed, services_.belowHardwareLine};
    // With speakers switched off, no model for this device or a failed load, the diarizer stays
    // null; recognition goes on without it.
    if (config.speakers) {
        if (const auto preferred = ModelStore::preferredDiarizerModel(device)) {
            const auto fallback = ModelStore::fallbackDiarizerModel(device);
            const bool below = services_.belowHardwareLine;
            // Loaded on a worker thread, since loading a model can take long and would otherwise
            // hold up the main thread.
            speakers->diarizer = co_await QtConcurrent::run([preferred, fallback, below] {
                return loadSpeakerDiarizer(*preferred, fallback, below);
            });
            if (!self) {
                co_return std::unexpected(RunError::cancellation());
            }
            if (!speakers->diarizer) {
                log(pelnor::LogLevel::Warn,
                    QStringLiteral("[import] speaker model did not load; lines go unattributed"));
            } else {
                speakers->diarizer->setPatient(true);
                // The state owns the diarizer, and the diarizer is given these callbacks. A shared
                // pointer in them could form a cycle that keeps both alive, hence the weak one.
                std::weak_ptr<SpeakerState> weak = speakers;
                // A provisional speaker is recorded as an alias of the one it is assumed to be;
                // confirming it as a speaker of its own removes the entry.
                speakers->diarizer->setOnProvisional([weak](int speaker, int assumed) {
                    if (const auto state = weak.lock()) {
                        std::lock_guard lock(state->lock);
                        state->aliases.insert(speaker, assumed);
                    }
                });
                speakers->diarizer->setOnConfirmed([weak](int speaker) {
                    if (const auto state = weak.lock()) {
                        std::lock_guard lock(state->lock);
                        state->aliases.remove(speaker);
                    }
                });
            }
        }
    }

    auto clock = std::make_shared<Clock>(services_.clock->wall());
    const auto logTo = services_.log;
    auto opened = co_await QtConcurrent::run(
        [path, logTo]() -> std::expected<std::shared_ptr<MediaDecoder>, MediaDecoder::Failure> {
            return MediaDecoder::open(path, logTo);
        });
    if (!self) {
        co_return std::unexpected(RunError::cancellation());
    }
    if (!opened) {
        co_return std::unexpected(RunError::of(opened.error()));
    }
    std::shared_ptr<MediaDecoder> decoder = std::move(*opened);
    log(pelnor::LogLevel::Info, QStringLiteral("[import] audio track: ") +
                                    decoder->descriptions().value(decoder->trackIndex()));

    // The recognizer is started after the file has been opened, so a file that cannot be opened
    // ends the run without starting one.
    auto started = co_await transcriber->start(config.language, hotwords);
    if (!self) {
        co_return std::unexpected(RunError::cancellation());
    }
    // The speech analyzer's model could not be fetched (no network, say): the classic
    // recognizer, which needs no download, hears the file, as it captions a live session.
    if (!started && speechAnalyzer && !services_.speechAnalyzerInstalled(config.language)) {
        // An analyzer whose model is installed but which still fails to start is not replaced; its
        // error is returned further down.
        log(pelnor::LogLevel::Warn, QStringLiteral("[import] the speech model could not be had (") +
                                        started.error().description() +
                                        QStringLiteral("); the classic recognizer takes over"));
        // Swapped before the event loop and the feeder take their copies, so both work with the
        // replacement.
        transcriber = services_.classic();
        started = co_await transcriber->start(config.language, hotwords);
        if (!self) {
            co_return std::unexpected(RunError::cancellation());
        }
    }
    if (!started) {
        co_return std::unexpected(RunError::of(started.error()));
    }

    const auto corrector = std::make_shared<const Vocabulary::Corrector>(
        entries, hotwords,
        [](const QString& text, const QStringList& terms) { return Hotwords::apply(text, terms); });
    // A QCoro task begins to run when it is called, so the event loop is already under way before
    // the first audio is fed.
    QCoro::Task<> events = readEvents(transcriber, clock, speakers, corrector);

    // Feeding runs on a thread of its own: it blocks in the decoder, and it may not run more
    // than 40 s (plus what it granted itself) ahead of what was recognized.
    const auto wallClock = services_.clock;
    // The lambda below captures by value. Using local copies of the clock and the diarizer keeps
    // it from reaching through the pipeline, which may be destroyed while the thread runs.
    const auto diarizer = speakers->diarizer;
    FeedEnd end = co_await QtConcurrent::run([=]() -> FeedEnd {
        auto lastPublished = std::optional<std::chrono::system_clock::time_point>();
        while (true) {
            auto block = decoder->readChunk();
            if (!block || !*block) {
                decoder->cancelReading();
                // A block holding an error is a decoder failure; an empty one is the normal end of
                // the file.
                return block ? FeedEnd{} : FeedEnd{block.error(), false};
            }
            if (cancel->isCancelled()) {
                decoder->cancelReading();
                return FeedEnd{std::nullopt, true};
            }
            const auto& buffer = (*block)->buffer;
            transcriber->feed(buffer, buffer->samples);
            if (diarizer) {
                diarizer->push(buffer->samples);
            }
            double fed = 0;
            double recognized = 0;
            {
                std::lock_guard lock(clock->lock);
                // The position is the end of the block just fed: a block starting at 12 s with
                // 8000 samples moves it to 12.5 s.
                clock->fed = (*block)->start + static_cast<double>(buffer->samples.size()) / kRate;
                fed = clock->fed;
                recognized = clock->recognized;
            }
            // A turn on the main thread: a busy main thread slows feeding down.
            pelnor::Promise<void> turn;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [turn] { turn.set({}); }, Qt::QueuedConnection);
            // A cancel ends this wait as well, and the loop below then sees the token and leaves.
            waitUnlessCancelled(turn.future(), *cancel);
            while (true) {
                if (cancel->isCancelled()) {
                    decoder->cancelReading();
                    return FeedEnd{std::nullopt, true};
                }
                // The diarizer queues what it has not heard yet without a bound: the feeding
                // waits for it as for the recognizer, but grants it no extra lead.
                const bool diarizerBehind =
                    diarizer && static_cast<double>(diarizer->pendingSamples()) > kLead * kRate;
                std::unique_lock lock(clock->lock);
                fed = clock->fed;
                recognized = clock->recognized;
                // With 75 s fed and 30 s recognized the gap of 45 s exceeds 40, so feeding waits.
                // After one grant of 10 s the limit is 50 s and feeding goes on.
                const bool recognizerBehind = fed - recognized > clock->extra + kLead;
                if (!recognizerBehind && !diarizerBehind) {
                    break;
                }
                const auto now = wallClock->wall();
                // A recognizer may need more audio before it can close a stretch, and then waiting
                // for its next result would never end. After 3 s without one the lead grows by 10
                // s. Restarting the timer makes a further step take another 3 s.
                if (recognizerBehind && since(clock->lastFinal, now) > kStallSeconds) {
                    clock->extra += kLeadStep;
                    clock->lastFinal = now;
                    continue;
                }
                // The lock must be free during the sleep: the event loop needs it to record
                // progress, and that progress is what ends this wait.
                lock.unlock();
                waitUnlessCancelled(wallClock->sleep(50ms), *cancel);
            }
            const auto now = wallClock->wall();
            // Limits progress reports to about four a second, however small the blocks are.
            if (!lastPublished || since(*lastPublished, now) > 0.25) {
                lastPublished = now;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, fed, recognized] {
                        // Tested when the queued call runs, since the pipeline may have gone after
                        // it was posted.
                        if (self) {
                            self->publishProgress(fed, recognized);
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
    });

    // Holds its own references to the recognizer and the token, so it also works once the pipeline
    // is gone.
    auto fail = [transcriber, cancel](RunError error) {
        return stopWith(transcriber, cancel, std::move(error));
    };
    if (!self) {
        co_return co_await fail(RunError::cancellation());
    }
    if (end.failure) {
        co_return co_await fail(RunError::of(*end.failure));
    }
    if (end.cancelled) {
        co_return co_await fail(RunError::cancellation());
    }
    if (diarizer) {
        // The model answers for a stretch only once it heard some audio after it: silence
        // after the file's end lets it reach the last line.
        diarizer->push(std::vector<float>(
            static_cast<std::size_t>((diarizer->trailSeconds() + 1.0) * kRate), 0.0f));
    }

    while (true) {
        double fed = 0;
        double recognized = 0;
        std::chrono::system_clock::time_point lastEvent;
        {
            std::lock_guard lock(clock->lock);
            fed = clock->fed;
            recognized = clock->recognized;
            lastEvent = clock->lastEvent;
        }
        // Silence at the end of a file may yield no final result, so the gap alone might never
        // close; 6 s without an event end the wait too.
        if (fed - recognized <= kDrainLag ||
            since(lastEvent, services_.clock->wall()) >= kSilentSeconds) {
            break;
        }
        if (cancel->isCancelled()) {
            co_return co_await fail(RunError::cancellation());
        }
        co_await awaitEnd(cancellableSleep(*services_.clock, 100ms, cancel));
        if (!self) {
            co_return co_await fail(RunError::cancellation());
        }
        publishProgress(fed, recognized);
    }

    update(decodeNote_, decoder->reportText());
    if (!decodeNote_.isEmpty()) {
        log(pelnor::LogLevel::Warn, QStringLiteral("[import] ") + decodeNote_.text());
    }
    // The recognizer answers for everything fed, however long its last stretch takes on a
    // loaded machine; only the user's cancel cuts that short, by stopping it.
    const pelnor::Promise<bool> finished;
    QCoro::Task<> finishing = finishInto(transcriber, finished);
    {
        const CancellationToken::Registration onCancel(cancel, [finished] { finished.set(false); });
        // A future that fails counts as a cancel, too. After the stop, the finishing task is still
        // awaited, so it does not outlast this branch.
        if (!(co_await awaitCore(finished.future())).value_or(false)) {
            co_await transcriber->stop();
            co_await std::move(finishing);
            co_return std::unexpected(RunError::cancellation());
        }
    }
    co_await std::move(finishing);
    // The event loop may still be attributing and appending the last results after finish() has
    // returned. Waiting for it makes sure the lines are complete before success is reported.
    co_await std::move(events);
    if (!self) {
        co_return std::unexpected(RunError::cancellation());
    }
    update(partial_, QString());
    {
        std::lock_guard lock(speakers->lock);
        // What remains are the speakers whose assumed identity was never replaced by a
        // confirmation. The copy is taken under the lock because the diarizer's callbacks write to
        // the same map.
        speakerAliases_ = speakers->aliases;
    }
    double fed = 0;
    {
        std::lock_guard lock(clock->lock);
        fed = clock->fed;
    }
    // Passes the fed position as the recognized one, so progress does not stop short when the
    // recognizer's last result ended before the audio did.
    publishProgress(fed, fed);
    co_return Result{};
}

} // namespace corvela
