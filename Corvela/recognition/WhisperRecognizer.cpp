/*
 * Runs one analyzer session from asset download to shutdown. start() prepares the analyzer,
 * publishes the input stream that feed() writes to and spawns resultsLoop(), which turns results
 * into events. feed() hands buffers over as they are or converted to the analyzer's format. stop()
 * and finish() share end(), which closes the input, waits for the last results with or without a
 * time limit, and finishes the event stream last.
 */
#include "recognition/WhisperRecognizer.h"

#include "languages/Vocabulary.h"

#include "async/CoreAwait.h"
#include "runtime/Runtime.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace corvela {
namespace {

using namespace std::chrono_literals;

// Lets underscore and hyphen forms compare equal: de_DE becomes de-DE. The parameter is a copy, so
// the caller's string is unchanged.
QString dashed(QString identifier) {
    return identifier.replace(u'_', u'-');
}

// The language subtag of a locale identifier: its first part when that is two or three
// letters.
std::optional<QString> languageCode(const QString& identifier) {
    // Takes "zh" from "zh-Hans-CN"; a locale named "C" is too short and has no language code.
    const QString first = identifier.section(u'-', 0, 0);
    if (first.size() < 2 || first.size() > 3) {
        return std::nullopt;
    }
    for (const QChar c : first) {
        if (!(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z')) {
            return std::nullopt;
        }
    }
    return first.toLower();
}

// Tries the whole identifier first, case-sensitively, then the language alone: de_AT matches a
// listed de-DE because both reduce to "de". An identifier without a language code can match only
// as a whole.
bool matches(const QString& identifier, const QStringList& listed) {
    const QString wanted = dashed(identifier);
    for (const QString& locale : listed) {
        if (dashed(locale) == wanted) {
            return true;
        }
    }
    const auto language = languageCode(wanted);
    if (!language) {
        return false;
    }
    for (const QString& locale : listed) {
        // A listed entry without a language code gives an empty optional, which never equals the
        // code found above.
        if (languageCode(dashed(locale)) == language) {
            return true;
        }
    }
    return false;
}

QString currentLocaleIdentifier() {
    return dashed(QLocale().name());
}

bool sameFormat(const PcmBuffer& buffer, const AnalyzerAudioFormat& format) {
    return buffer.sampleRate == format.sampleRate && buffer.channels == format.channels;
}

} // namespace

WhisperRecognizer::WhisperRecognizer(std::shared_ptr<SpeechAnalyzerPlatform> platform,
                                     std::shared_ptr<pelnor::Clock> clock)
    : platform_(std::move(platform)), clock_(std::move(clock)) {}

bool WhisperRecognizer::isSupported(SpeechAnalyzerPlatform& platform, const QString& language) {
    return matches(language.isEmpty() ? currentLocaleIdentifier() : language,
                   platform.supportedLocales());
}

bool WhisperRecognizer::isInstalled(SpeechAnalyzerPlatform& platform, const QString& language) {
    return matches(language, platform.installedLocales());
}

std::optional<std::size_t> WhisperRecognizer::outputCapacity(double analyzerRate, double bufferRate,
                                                             std::size_t frames) {
    // Written as negated comparisons so that NaN is refused along with zero and negative rates.
    if (!(analyzerRate > 0) || !(bufferRate > 0)) {
        return std::nullopt;
    }
    // For 4,800 frames going from 48 kHz to 24 kHz this is 0.5 × 4,800 + 16 = 2,416. The check
    // below keeps the cast in range by refusing infinity, NaN and anything above 32 bits.
    const double capacity =
        std::floor(analyzerRate / bufferRate * static_cast<double>(frames)) + 16;
    if (!std::isfinite(capacity) || capacity > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(capacity);
}

QCoro::Task<std::expected<void, TranscriberError>> WhisperRecognizer::start(QString language,
                                                                            QStringList hotwords) {
    const QString locale = language.isEmpty() ? currentLocaleIdentifier() : language;
    auto transcriber =
        platform_->makeTranscriber(locale, {.volatileResults = true, .audioTimeRange = true});
    transcriber_ = transcriber;

    // The outcome has three forms: an error ends the start, an empty answer skips the download,
    // and a request is downloaded and installed before the analyzer is made.
    const auto request = co_await awaitCore(platform_->assetInstallationRequest(transcriber));
    if (!request) {
        co_return std::unexpected(TranscriberError::engine(request.error()));
    }
    if (*request) {
        emit_->yield(TranscriptEvent::Status{QStringLiteral("[Whisper] 正在下载 ") + locale +
                                             QStringLiteral(" 语音模型… / downloading model")});
        const auto installed = co_await awaitCore((*request)->downloadAndInstall());
        if (!installed) {
            co_return std::unexpected(TranscriberError::engine(installed.error()));
        }
    }

    auto analyzer = platform_->makeAnalyzer(transcriber);
    analyzer_ = analyzer;
    if (!hotwords.isEmpty()) {
        // Recognition works without its contextual words; a rejected context is not an error.
        (void)co_await awaitCore(analyzer->setContext(hotwords));
    }
    const auto format = co_await awaitCore(analyzer->bestAvailableAudioFormat());
    auto input = std::make_shared<AnalyzerInputStream>();
    {
        std::lock_guard guard(lock_);
        // A failed query and an answer without a format both end up as no format, and feed() then
        // passes buffers on unconverted.
        analyzerFormat_ = format.value_or(std::nullopt);
        converter_.reset();
        // Setting input_ opens feed(), which drops buffers until then. It shares a lock with the
        // format so that the capture thread cannot pair the new input with an old format. It also
        // precedes the analyzer's start, so audio arriving during that wait is already collected.
        input_ = input;
    }
    const auto started = co_await awaitCore(analyzer->start(input));
    if (!started) {
        co_return std::unexpected(TranscriberError::engine(started.error()));
    }

    auto cancelled = std::make_shared<CancellationToken>();
    // The loop gets the result stream, event stream and token rather than this object, so it holds
    // no pointer to the recognizer. The token and future are kept for end().
    resultsTask_ = ResultsTask{
        cancelled, pelnor::spawn(resultsLoop(transcriber->results(), emit_, cancelled))};
    emit_->yield(TranscriptEvent::Status{QStringLiteral("[Whisper] ready (%1)").arg(locale)});
    co_return std::expected<void, TranscriberError>();
}

// Works from the capture's own buffer and ignores the 16 kHz samples, since the analyzer names the
// format it wants.
void WhisperRecognizer::feed(const std::shared_ptr<const PcmBuffer>& buffer,
                             std::span<const float>) {
    if (!buffer) {
        return;
    }
    std::shared_ptr<AnalyzerInputStream> input;
    std::optional<AnalyzerAudioFormat> format;
    std::shared_ptr<AudioConverter> converter;
    {
        std::lock_guard guard(lock_);
        if (!input_) {
            return;
        }
        // Input, format and converter are copied under the lock, so the conversion below can run
        // without it and the objects stay alive if end() or a format change replaces the members.
        input = input_;
        format = analyzerFormat_;
        if (format) {
            if (sameFormat(*buffer, *format)) {
                // The converter is kept while the capture format stays the same and rebuilt when
                // rate or channel count changes. If none could be made, the next buffer that needs
                // one tries again.
                converter_.reset();
            } else if (!converter_ || converter_->inputRate() != buffer->sampleRate ||
                       converter_->inputChannels() != buffer->channels) {
                // The converter gives mono only; a format it cannot make gets no converter.
                converter_ = format->channels == 1
                                 ? std::shared_ptr<AudioConverter>(AudioConverter::make(
                                       buffer->sampleRate, buffer->channels, format->sampleRate))
                                 : nullptr;
            }
            converter = converter_;
        }
    }
    if (!format || sameFormat(*buffer, *format)) {
        input->yield(buffer);
        return;
    }
    // A buffer that needs converting is dropped when it cannot be: the analyzer would take it
    // for audio of its own format.
    if (!converter) {
        return;
    }
    const auto capacity = outputCapacity(format->sampleRate, buffer->sampleRate, buffer->frames());
    if (!capacity) {
        return;
    }
    std::vector<float> converted = converter->convert(*buffer, *capacity);
    if (converted.empty()) {
        return;
    }
    input->yield(std::make_shared<const PcmBuffer>(PcmBuffer{
        .sampleRate = format->sampleRate, .channels = 1, .samples = std::move(converted)}));
}

// Static with shared pointers by value, so the coroutine frame owns all it uses across its waits.
// It returns on cancellation, error or end of results without finishing the sink; that is left to
// end(), which waits for this loop unless time runs out.
pelnor::Task<void>
WhisperRecognizer::resultsLoop(std::shared_ptr<TranscriptionResultStream> results,
                               std::shared_ptr<TranscriptEventStream> sink,
                               std::shared_ptr<CancellationToken> cancelled) {
    for (;;) {
        const auto next = co_await results->next();
        // Checked after the wait, so a result that arrives once end() has cancelled is discarded
        // instead of becoming a late event.
        if (cancelled->isCancelled()) {
            co_return;
        }
        if (!next) {
            sink->yield(TranscriptEvent::Status{QStringLiteral("[Whisper] ") + next.error()});
            co_return;
        }
        if (!*next) {
            co_return;
        }
        const TranscriptionResult& result = **next;
        const QString text = Vocabulary::trimBlanks(result.text());
        if (text.isEmpty()) {
            continue;
        }
        if (!result.isFinal) {
            sink->yield(TranscriptEvent::Partial{text});
            continue;
        }
        std::vector<TimedRun> runs;
        for (const TranscriptionRun& run : result.runs) {
            // Runs without a time range or with only blanks are left out, while kept runs retain
            // their own spacing. Three runs, one blank and one without a range, give a FinalTimed
            // with one run; if none remains, the line goes out as Final.
            if (run.range && !Vocabulary::trimBlanks(run.text).isEmpty()) {
                runs.push_back(
                    {.text = run.text, .start = run.range->start, .end = run.range->end});
            }
        }
        if (runs.empty()) {
            sink->yield(TranscriptEvent::Final{text});
        } else {
            sink->yield(TranscriptEvent::FinalTimed{text, std::move(runs)});
        }
    }
}

QCoro::Task<> WhisperRecognizer::stop() {
    return end(4s);
}

QCoro::Task<> WhisperRecognizer::finish() {
    return end(std::nullopt);
}

QCoro::Task<> WhisperRecognizer::end(std::optional<std::chrono::seconds> bound) {
    // ending_ is never cleared, so each call after the first comes here and waits for the first
    // one's end instead of shutting down twice.
    if (ending_) {
        // An ending is under way: a stop during a finish gives up on the analyzer now.
        const Ending ending = *ending_;
        // Only a stop() during a finish() cuts the wait short. A stop() during another stop()
        // leaves the running 4 s limit alone, and a finish() simply joins the wait.
        if (bound && !ending.bounded) {
            ending.inTime.set(false);
        }
        (void)co_await awaitCore(ending.ended.future());
        co_return;
    }
    std::shared_ptr<AnalyzerInputStream> input;
    {
        std::lock_guard guard(lock_);
        // Emptied under the lock, so later feed() calls return at their input check.
        input = std::exchange(input_, nullptr);
    }
    if (input) {
        input->finish();
    }
    const std::optional<ResultsTask> task = std::exchange(resultsTask_, std::nullopt);
    const std::shared_ptr<SpeechAnalyzer> analyzer = analyzer_;
    const Ending ending{.bounded = bound.has_value()};
    // Recorded before this call first suspends, so a second call made during any wait below finds
    // it.
    ending_ = ending;
    if (analyzer) {
        // The analyzer's end, with its results read, races the bound; the first to answer
        // wins.
        const pelnor::Promise<bool> race = ending.inTime;
        std::optional<pelnor::Future<void>> resultsDone;
        if (task) {
            resultsDone = task->done;
        }
        // The callbacks capture promises and futures, not this object, since the loser of the race
        // may answer after the ending is over. The analyzer's outcome is ignored: even after an
        // error, results already delivered are read first.
        analyzer->finalizeAndFinishThroughEndOfInput().then([race, resultsDone](const auto&) {
            if (resultsDone) {
                // True is set only when the results loop has ended too. With a 4 s bound, an
                // analyzer done at 3 s and results read at 3.5 s win the race; results read at 5 s
                // lose it to the sleep.
                resultsDone->then([race](const auto&) { race.set(true); });
            } else {
                race.set(true);
            }
        });
        if (bound) {
            clock_->sleep(*bound).then([race](const auto&) { race.set(false); });
        }
        // A wait that itself fails counts as out of time.
        const bool inTime = (co_await awaitCore(race.future())).value_or(false);
        if (!inTime) {
            if (task) {
                // Cancelled before the analyzer is, so that whatever wakes the loop during the
                // analyzer's cancellation yields no event.
                task->cancelled->cancel();
            }
            (void)co_await awaitCore(analyzer->cancelAndFinishNow());
        }
    } else if (task) {
        task->cancelled->cancel();
    }
    analyzer_.reset();
    transcriber_.reset();
    emit_->finish();
    // Set last, so a second caller waiting on it returns only after the event stream is finished.
    ending.ended.set({});
}

} // namespace corvela
