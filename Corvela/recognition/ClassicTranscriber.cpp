/*
 * Sends audio to the requests of a speech engine and turns their answers into partial, final and
 * status events on stream_. Requests are numbered by generation: startRequest() opens one, feed()
 * gives it audio, and handleResult() receives its answers under that number. As a request ages,
 * tick() has it retired, and for about a second the old and the new request both hear the audio.
 * Callbacks, timers and callers meet in the maps and flags guarded by lock_, and events are
 * yielded after that lock is released. end() closes the audio, may wait for remaining texts,
 * cancels what is left and finishes the stream last.
 */
#include "recognition/ClassicTranscriber.h"

#include "async/CoreAwait.h"
#include "languages/Graphemes.h"
#include "languages/L10n.h"
#include "runtime/Runtime.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <cmath>

namespace corvela {
namespace {

using namespace std::chrono_literals;

constexpr double kSampleRate = 16000;

// An empty language means the system locale. Underscores become hyphens, so "en_US" turns into
// "en-US", the form isCjkLanguage() splits.
QString localeIdentifier(const QString& language) {
    const QString id = language.isEmpty() ? QLocale::system().name() : language;
    return QString(id).replace(u'_', u'-');
}

// Looks at the part before the first hyphen alone, so "zh-Hans-CN" counts as "zh".
bool isCjkLanguage(const QString& locale) {
    const QString code = locale.section(u'-', 0, 0).toLower();
    return QStringList{"zh", "ja", "ko", "yue", "wuu"}.contains(code);
}

// The machine's model name for the start line, as the firmware reports it.
QString deviceModel() {
    QFile file(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    if (file.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromUtf8(file.readAll()).trimmed();
        if (!name.isEmpty()) {
            return name;
        }
    }
    // Reached when the file cannot be opened or holds nothing but blanks.
    return QSysInfo::currentCpuArchitecture();
}

// Casts fractional seconds to the clock's whole nanoseconds: 0.5 becomes 500,000,000.
std::chrono::nanoseconds seconds(double value) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(value));
}

} // namespace

// The two timestamps read the member clock_, as the parameter of the same type has already been
// moved from; clock_ therefore has to be initialised before them.
ClassicTranscriber::ClassicTranscriber(std::shared_ptr<ClassicSpeechEngine> engine,
                                       Settings settings, pelnor::LogSink log,
                                       std::shared_ptr<pelnor::Clock> clock)
    : engine_(std::move(engine)), log_(std::move(log)), clock_(std::move(clock)),
      logPartials_(settings.logPartials), nativeFormat_(settings.nativeFormat),
      legacySpeechServer_(std::move(settings.legacySpeechServer)), lastStateLog_(clock_->wall()),
      lastPartialChange_(clock_->wall()) {}

bool ClassicTranscriber::isSupported(ClassicSpeechEngine& engine, const QString& language) {
    return engine.makeRecognizer(localeIdentifier(language)) != nullptr;
}

double ClassicTranscriber::fedSeconds() const {
    std::lock_guard guard(lock_);
    return fedSeconds_;
}

// Sums the open tasks, a retiring one included. It takes lock_ itself, so tick() and end() call it
// outside their own locked blocks.
double ClassicTranscriber::backlogSeconds() const {
    std::lock_guard guard(lock_);
    double backlog = 0;
    for (const auto& entry : tasks_) {
        backlog += entry.second->backlogSeconds();
    }
    return backlog;
}

// Checks language, permission and availability in that order and returns an error at the first
// that fails, before a request or the tick loop exists. The recognizer is kept in a local until
// then, so a failed start does not replace recognizer_.
QCoro::Task<std::expected<void, TranscriberError>> ClassicTranscriber::start(QString language,
                                                                             QStringList hotwords) {
    localeId_ = localeIdentifier(language);
    auto recognizer = engine_->makeRecognizer(localeId_);
    if (!recognizer) {
        co_return std::unexpected(TranscriberError::loadFailed(L10n::pair(
            QStringLiteral("PocketSphinx 语音识别不支持 %@"),
            QStringLiteral("PocketSphinx speech recognition does not support %@"), {localeId_})));
    }
    if (!co_await engine_->requestAuthorization()) {
        co_return std::unexpected(TranscriberError::loadFailed(
            L10n::pair(QStringLiteral("没有语音识别权限：系统设置 → 隐私 → 语音识别"),
                       QStringLiteral("Speech recognition is not allowed: System Settings → "
                                      "Privacy → Speech Recognition"))));
    }
    // The server is used when the recognizer has no on-device support or legacySpeechServer_ asks
    // for it. Availability matters for that case alone; on-device recognition goes ahead without
    // the check.
    const bool onDevice = recognizer->supportsOnDeviceRecognition() && !legacySpeechServer_();
    if (!onDevice && !recognizer->isAvailable()) {
        co_return std::unexpected(TranscriberError::loadFailed(
            L10n::pair(QStringLiteral("这台设备上 %@ 的识别需要联网，当前不可用"),
                       QStringLiteral("Recognition of %@ on this device needs the network, "
                                      "which is unavailable now"),
                       {localeId_})));
    }
    // Must be set before startRequest(), which hands the words to the engine.
    hotwords_ = std::move(hotwords);
    {
        std::lock_guard guard(lock_);
        onDevice_ = onDevice;
        recognizer_ = std::move(recognizer);
        cjk_ = isCjkLanguage(localeId_);
    }
    startRequest();
    // Each start makes a fresh token, which end() cancels to stop this loop. The loop gets a weak
    // pointer and its own share of the clock, so it does not keep the transcriber alive while it
    // sleeps.
    tickCancelled_ = std::make_shared<CancellationToken>();
    (void)pelnor::spawn(tickLoop(weak_from_this(), tickCancelled_, clock_));
    const QString mode = onDevice ? QStringLiteral("on-device") : QStringLiteral("server");
    log_(pelnor::LogLevel::Info,
         (QStringLiteral("[speech-classic] %1 %2 in %3").arg(localeId_, mode, deviceModel()))
             .toStdString());
    stream_->yield(TranscriptEvent::Status{
        QStringLiteral("[PocketSphinx] ready (%1, %2)")
            .arg(localeId_, onDevice ? QStringLiteral("on-device") : QStringLiteral("online"))});
    co_return std::expected<void, TranscriberError>();
}

// Registers a new generation under the lock, then starts the engine's task outside it, because the
// task's callback may run at once and takes the same lock in handleResult(). The task is stored in
// a second locked step.
void ClassicTranscriber::startRequest() {
    std::shared_ptr<ClassicSpeechRecognizer> recognizer;
    ClassicSpeechRecognizer::Options options;
    int generation = 0;
    {
        std::lock_guard guard(lock_);
        // A retirement or a server switch racing with stop() must not leave a request that
        // nothing ends or cancels.
        if (!recognizer_ || stopped_) {
            return;
        }
        recognizer = recognizer_;
        options.requiresOnDeviceRecognition = onDevice_;
        generation = ++generation_;
        // On a retirement the old request is already held by retiring_, so clearing this pointer
        // does not cut off its audio.
        request_.reset();
        // The position in the fed audio where this request begins. Its segment times count from
        // zero, so a word at 3.5 s in a request opened at 292 s is reported at 295.5 s.
        starts_[generation] = fedSeconds_;
        committed_[generation] = QString();
        history_[generation] = {};
        lastPartialText_.clear();
        lastPartialChange_ = clock_->wall();
    }
    options.contextualStrings = hotwords_;
    // The engine may hold the callback for long; a weak pointer lets the transcriber be destroyed
    // meanwhile, and late answers then do nothing.
    std::weak_ptr<ClassicTranscriber> weak = weak_from_this();
    auto task = recognizer->startTask(
        options, [weak, generation](std::optional<ClassicSpeechRecognizer::Result> result,
                                    std::optional<QString> error) {
            if (const auto self = weak.lock()) {
                self->handleResult(std::move(result), std::move(error), generation);
            }
        });
    std::lock_guard guard(lock_);
    // By now the generation may have ended through an early answer, or end() may have cleared the
    // maps. Storing the task then would leave an entry that no later answer removes. The inner
    // check keeps a newer request from being replaced by this one.
    if (starts_.contains(generation)) {
        tasks_[generation] = task;
        if (generation_ == generation) {
            request_ = task;
        }
    }
}

void ClassicTranscriber::feed(const std::shared_ptr<const PcmBuffer>& buffer,
                              std::span<const float> samples) {
    if (samples.empty()) {
        return;
    }
    const PcmBuffer built{.sampleRate = kSampleRate,
                          .channels = 1,
                          .samples = std::vector<float>(samples.begin(), samples.end())};
    // The captured buffer is passed on when native format is wanted and it is mono with at least
    // one frame; otherwise the engine gets the copy built from the samples. Both are lvalues, so
    // the reference binds without another copy.
    const PcmBuffer& chosen =
        nativeFormat_ && buffer && buffer->channels == 1 && buffer->frames() > 0 ? *buffer : built;
    float peak = 0;
    for (const float sample : samples) {
        peak = std::max(peak, std::abs(sample));
    }
    // Time is counted from the samples even when the native buffer is sent, so fedSeconds_ does
    // not depend on the capture rate.
    const double duration = static_cast<double>(samples.size()) / kSampleRate;
    bool switchNow = false;
    std::shared_ptr<ClassicSpeechTask> request;
    std::shared_ptr<ClassicSpeechTask> retiring;
    {
        std::lock_guard guard(lock_);
        fedSeconds_ += duration;
        // The loudest sample decides for the whole chunk: one value above 0.01 makes its full
        // duration count as audible.
        if (peak > 0.01f) {
            audibleSinceResult_ += duration;
        }
        // On-device recognition that has given no result at all after 15 s of audible sound is
        // given up, provided the recognizer is available. If it is not, the count stays and the
        // next chunk tests again. The switch waits until the lock is released, because
        // switchToServer() locks too.
        if (!stopped_ && onDevice_ && !sawAnyResult_ && audibleSinceResult_ >= 15 && recognizer_ &&
            recognizer_->isAvailable()) {
            audibleSinceResult_ = 0;
            switchNow = true;
        }
        request = request_;
        retiring = retiring_;
    }
    if (request) {
        request->append(chosen);
    }
    // During the overlap the retiring request hears the same audio as its successor, so a word
    // spoken across the change can still be completed in the old one.
    if (retiring) {
        retiring->append(chosen);
    }
    if (switchNow) {
        switchToServer();
    }
}

// Drops the current on-device request and opens one on the server. Its entries are erased before
// the task is cancelled, so an answer provoked by the cancel finds no generation in handleResult()
// and is ignored instead of counting as a failure that reopens.
void ClassicTranscriber::switchToServer() {
    log_(pelnor::LogLevel::Warn,
         (QStringLiteral("[speech-classic] no result after %1s of speech on-device; switching to "
                         "the server")
              .arg(15))
             .toStdString());
    std::shared_ptr<ClassicSpeechTask> request;
    std::shared_ptr<ClassicSpeechTask> task;
    {
        std::lock_guard guard(lock_);
        onDevice_ = false;
        request = std::exchange(request_, nullptr);
        starts_.erase(generation_);
        committed_.erase(generation_);
        history_.erase(generation_);
        if (const auto found = tasks_.find(generation_); found != tasks_.end()) {
            task = found->second;
            tasks_.erase(found);
        }
    }
    if (request) {
        request->endAudio();
    }
    if (task) {
        task->cancel();
    }
    stream_->yield(TranscriptEvent::Status{QStringLiteral(
        "[PocketSphinx] on-device recognition gave nothing; using online recognition")});
    // Comes after onDevice_ was cleared, since startRequest() copies that flag into the new
    // request's options.
    startRequest();
}

pelnor::Task<void> ClassicTranscriber::tickLoop(std::weak_ptr<ClassicTranscriber> weak,
                                                std::shared_ptr<CancellationToken> cancelled,
                                                std::shared_ptr<pelnor::Clock> clock) {
    while (!cancelled->isCancelled()) {
        (void)co_await clock->sleep(250ms);
        // Tested again after the sleep, as end() may have cancelled the token in those 250 ms.
        if (cancelled->isCancelled()) {
            co_return;
        }
        // The strong pointer lives for one tick and is gone before the next sleep.
        const auto self = weak.lock();
        if (!self) {
            co_return;
        }
        self->tick();
    }
}

// Logs the request's state at most every 5 s when partial logging is on, then decides whether the
// current request is old enough to retire.
void ClassicTranscriber::tick() {
    const Time now = clock_->wall();
    if (logPartials_ && now - lastStateLog_ >= 5s) {
        lastStateLog_ = now;
        int generation = 0;
        QString state = QStringLiteral("no task");
        double age = 0;
        double audible = 0;
        {
            std::lock_guard guard(lock_);
            generation = generation_;
            if (const auto task = tasks_.find(generation); task != tasks_.end()) {
                state = QString::number(task->second->state()) +
                        (task->second->isFinishing() ? QStringLiteral(" finishing") : QString());
            }
            if (const auto begun = starts_.find(generation); begun != starts_.end()) {
                // Age is audio fed since the request began, not time passed: while no audio
                // arrives, a request does not grow older.
                age = fedSeconds_ - begun->second;
            }
            audible = audibleSinceResult_;
        }
        const double backlog = backlogSeconds();
        log_(pelnor::LogLevel::Info,
             (QStringLiteral("[speech-classic] request %1 state %2 after %3s audio, %4s audible "
                             "since last result, %5s not yet decoded")
                  .arg(generation)
                  .arg(state)
                  .arg(age, 0, 'f', 0)
                  .arg(audible, 0, 'f', 0)
                  .arg(backlog, 0, 'f', 1))
                 .toStdString());
    }
    bool retireNow = false;
    {
        std::lock_guard guard(lock_);
        const auto begun = starts_.find(generation_);
        // One retirement runs at a time; while retiring_ is set, the newer request waits even if
        // it is due.
        if (stopped_ || !request_ || retiring_ || begun == starts_.end()) {
            return;
        }
        const double age = fedSeconds_ - begun->second;
        const bool paused = now - lastPartialChange_ >= 800ms;
        // First a window in which a pause of 800 ms without a new partial is awaited, then a hard
        // end. A server request aged 45 s retires if its text last changed 0.9 s ago; if the text
        // keeps changing, it goes on until 50 s. On-device the same window runs from 292 to 300 s.
        retireNow =
            onDevice_ ? age >= 292 && (paused || age >= 300) : age >= 42 && (paused || age >= 50);
    }
    if (retireNow) {
        retire();
    }
}

void ClassicTranscriber::retire() {
    int generation = 0;
    double age = 0;
    {
        std::lock_guard guard(lock_);
        // tick() released the lock after deciding, so the conditions are tested again here.
        if (retiring_ || !request_) {
            return;
        }
        // Set before startRequest(), which clears request_. The old generation keeps its map
        // entries, so its late results are still handled.
        retiring_ = request_;
        generation = generation_;
        const auto begun = starts_.find(generation);
        age = begun != starts_.end() ? fedSeconds_ - begun->second : fedSeconds_;
    }
    log_(pelnor::LogLevel::Info, (QStringLiteral("[speech-classic] request %1 retiring after %2s")
                                      .arg(generation)
                                      .arg(age, 0, 'f', 0))
                                     .toStdString());
    startRequest();
    // The wait starts now, not when a worker first runs the task.
    (void)pelnor::spawn(afterRetirement(weak_from_this(), clock_->sleep(1s), generation));
}

// Runs a second after a retirement: stops feeding the old request, gives out the part of its last
// partial text not yet committed, and then ends its audio.
pelnor::Task<void> ClassicTranscriber::afterRetirement(std::weak_ptr<ClassicTranscriber> weak,
                                                       pelnor::Future<void> slept, int generation) {
    (void)co_await std::move(slept);
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    std::shared_ptr<ClassicSpeechTask> taken;
    QString leftover;
    {
        std::lock_guard guard(self->lock_);
        taken = std::exchange(self->retiring_, nullptr);
        const auto history = self->history_.find(generation);
        const QString tail = history != self->history_.end() && !history->second.empty()
                                 ? history->second.back().text
                                 : QString();
        const auto committed = self->committed_.find(generation);
        leftover = PartialCommit::remainder(
            tail, committed != self->committed_.end() ? committed->second : QString());
        if (committed != self->committed_.end()) {
            // Records the whole tail as given out before endAudio() is called, so that a final
            // result arriving later is compared with it and does not repeat the leftover.
            committed->second = tail;
        }
    }
    if (!leftover.isEmpty()) {
        self->yieldFinal(leftover);
    }
    // Null when end() has already taken the retiring request and ended its audio.
    if (taken) {
        taken->endAudio();
    }
}

// A text that comes through shows that recognition works, so the retry delay goes back to 1 s.
// Takes lock_, so callers release it first.
void ClassicTranscriber::yieldFinal(const QString& text, std::vector<TimedRun> runs) {
    {
        std::lock_guard guard(lock_);
        restartDelay_ = 1;
    }
    if (runs.empty()) {
        stream_->yield(TranscriptEvent::Final{text});
    } else {
        stream_->yield(TranscriptEvent::FinalTimed{text, std::move(runs)});
    }
}

// Finds the times of a piece by counting words: with "good morning" already given out, the piece
// "to all" belongs to segments 2 and 3. An empty result means the times are unknown, and
// yieldFinal() then sends the text without them.
std::vector<TimedRun>
ClassicTranscriber::pieceRuns(const QString& piece, const QString& before,
                              const std::vector<ClassicSpeechRecognizer::Segment>& segments,
                              double offset) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression marks(QStringLiteral("[^\\w']"));
    const auto wordsOf = [](const QString& text) { return text.split(blanks, Qt::SkipEmptyParts); };
    // Words are compared without punctuation and case, so "Hello," matches "hello".
    const auto plain = [](QString word) { return word.remove(marks).toLower(); };
    const QStringList words = wordsOf(piece);
    const qsizetype first = wordsOf(before).size();
    if (words.isEmpty() || first + words.size() > static_cast<qsizetype>(segments.size())) {
        return {};
    }
    std::vector<TimedRun> runs;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const auto& segment = segments[static_cast<std::size_t>(first + i)];
        // The piece must be exactly those words, or its times would belong to others.
        if (plain(segment.text) != plain(words[i])) {
            return {};
        }
        // Runs after the first start with a blank, so joining them gives the words of the piece
        // separated by single spaces.
        runs.push_back({(i == 0 ? QString() : QStringLiteral(" ")) + words[i],
                        offset + segment.start, offset + segment.end});
    }
    return runs;
}

// Handles the three kinds of answer: none (the request ended or failed), a final text, and a
// partial one. Answers for a generation that is no longer registered are dropped.
void ClassicTranscriber::handleResult(std::optional<ClassicSpeechRecognizer::Result> result,
                                      std::optional<QString> error, int generation) {
    std::unique_lock guard(lock_);
    const auto committedEntry = committed_.find(generation);
    if (!starts_.contains(generation) || committedEntry == committed_.end()) {
        return;
    }
    // Copied while the lock is held: the entry may be erased or overwritten below, yet the earlier
    // text is needed after unlocking to find the piece's words.
    const QString committed = committedEntry->second;
    const double offset = starts_[generation];
    // False for a retiring request. Its texts are still given out, but it neither shows partials
    // nor causes a new request.
    const bool current = generation == generation_;
    const auto forget = [&] {
        starts_.erase(generation);
        committed_.erase(generation);
        history_.erase(generation);
        tasks_.erase(generation);
    };

    if (!result) {
        forget();
        bool reopen = false;
        double delay = 0;
        // The current request counts even before startRequest() has stored it: the engine may
        // answer before startTask() returns.
        if (current) {
            request_.reset();
            delay = restartDelay_;
            // Repeated failures wait longer each time, up to a ceiling: after a committed text the
            // delays are 1, 2, 4, 8 and again 8 s.
            restartDelay_ = std::min(2 * delay, 8.0);
            reopen = true;
        }
        const bool stopped = stopped_;
        guard.unlock();
        if (error) {
            log_(pelnor::LogLevel::Info,
                 (QStringLiteral("[speech-classic] request %1 %2: %3")
                      .arg(generation)
                      .arg(reopen ? QStringLiteral("failed") : QStringLiteral("ended"), *error))
                     .toStdString());
        }
        // Passes on the failed generation, so reopenLater() can tell whether another request has
        // taken over during the wait.
        if (reopen && !stopped) {
            (void)pelnor::spawn(
                reopenLater(weak_from_this(), clock_->sleep(seconds(delay)), generation));
        }
        return;
    }

    // Set by a result even if its text is empty; from then on feed() no longer switches to the
    // server.
    sawAnyResult_ = true;
    audibleSinceResult_ = 0;
    const QString text = result->text.trimmed();
    if (result->isFinal) {
        // The request stays among the tasks until its text is given out: end() finishes the
        // stream once no task is left, and a text given out after that would be dropped.
        starts_.erase(generation);
        committed_.erase(generation);
        history_.erase(generation);
        bool replace = false;
        if (current) {
            request_.reset();
            replace = true;
        }
        guard.unlock();
        if (logPartials_) {
            log_(pelnor::LogLevel::Info,
                 (QStringLiteral("[speech-classic] request %1 final (%2 chars): %3")
                      .arg(generation)
                      .arg(Graphemes::split(text).size())
                      .arg(text))
                     .toStdString());
        }
        // Part of this text may have gone out while it was partial, so finalStep() is given what
        // is already committed and an empty piece yields nothing.
        const QString piece = PartialCommit::finalStep(text, committed);
        if (!piece.isEmpty()) {
            yieldFinal(piece, pieceRuns(piece, committed, result->segments, offset));
        }
        // An empty partial clears the text still showing for this request.
        if (current) {
            stream_->yield(TranscriptEvent::Partial{QString()});
        }
        bool stopped = false;
        // Released outside the lock: ending a task may wait for the engine's thread.
        std::shared_ptr<ClassicSpeechTask> ended;
        {
            std::lock_guard again(lock_);
            if (const auto task = tasks_.find(generation); task != tasks_.end()) {
                ended = std::move(task->second);
                tasks_.erase(task);
            }
            // Read again because end() may have run while the lock was free.
            stopped = stopped_;
        }
        // A normal end is followed by a new request at once; the growing delay is for answers
        // without a result.
        if (replace && !stopped) {
            startRequest();
        }
        return;
    }

    if (logPartials_) {
        log_(pelnor::LogLevel::Info,
             (QStringLiteral("[speech-classic] request %1 partial: %2").arg(generation).arg(text))
                 .toStdString());
    }
    // The step works on copies of the generation's committed text and history, which are written
    // back below before the lock is released.
    PartialCommit::State state{committed, history_[generation]};
    const Time now = clock_->wall();
    // A closed utterance is committed at once: waiting for text to follow its sentence end
    // would hold the last line before a pause until the request retires.
    const PartialCommit::Step step = result->closesUtterance
                                         ? PartialCommit::closingStep(text, now, state)
                                         : PartialCommit::partialStep(text, now, state, cjk_);
    committed_[generation] = state.committed;
    history_[generation] = std::move(state.history);
    // The time moves when the text differs, not with each answer. tick() measures its 800 ms pause
    // from it, so repeated identical partials count as silence.
    if (current && step.partial != lastPartialText_) {
        lastPartialText_ = step.partial;
        lastPartialChange_ = now;
    }
    guard.unlock();
    if (!step.final.isEmpty()) {
        // Uses the committed text from before this step; with the updated one the word count would
        // skip past the piece itself.
        yieldFinal(step.final, pieceRuns(step.final, committed, result->segments, offset));
    }
    // A retiring request stays quiet here, or its partial would overwrite the one of its
    // successor.
    if (current) {
        stream_->yield(TranscriptEvent::Partial{step.partial});
    }
}

pelnor::Task<void> ClassicTranscriber::reopenLater(std::weak_ptr<ClassicTranscriber> weak,
                                                   pelnor::Future<void> slept, int generation) {
    (void)co_await std::move(slept);
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    {
        std::lock_guard guard(self->lock_);
        // Another request may have been opened, or the transcriber stopped, during the delay;
        // starting one now would put it in place of a live request.
        if (self->generation_ != generation || self->stopped_) {
            co_return;
        }
    }
    self->startRequest();
}

QCoro::Task<> ClassicTranscriber::stop() {
    // Without a bound, end() waits just when a partial text is pending, at most 2 s on-device or 4
    // s on the server.
    return end(std::nullopt);
}

QCoro::Task<> ClassicTranscriber::finish() {
    // With a bound, end() waits even if no partial shows, as fed audio may still be undecoded.
    return end(kFinishSeconds);
}

// Ends in a fixed order: ticks, audio, an optional wait for the last texts, the remaining tasks,
// the stream.
QCoro::Task<> ClassicTranscriber::end(std::optional<std::chrono::seconds> wait) {
    if (tickCancelled_) {
        tickCancelled_->cancel();
        tickCancelled_.reset();
    }
    std::shared_ptr<ClassicSpeechTask> request;
    std::shared_ptr<ClassicSpeechTask> retiring;
    QString pending;
    bool onDevice = true;
    {
        std::lock_guard guard(lock_);
        // Set before the audio is ended, because the final results this brings would otherwise
        // make handleResult() open new requests.
        stopped_ = true;
        request = std::exchange(request_, nullptr);
        retiring = std::exchange(retiring_, nullptr);
        pending = lastPartialText_;
        onDevice = onDevice_;
    }
    if (retiring) {
        retiring->endAudio();
    }
    if (request) {
        request->endAudio();
    }
    if (wait || !pending.isEmpty()) {
        const auto bound = wait.value_or(onDevice ? std::chrono::seconds(2) : 4s);
        Time deadline = clock_->wall() + bound;
        double backlog = backlogSeconds();
        while (clock_->wall() < deadline) {
            {
                std::lock_guard guard(lock_);
                // handleResult() removes a finished task after giving out its text, so an empty
                // map means those texts are already on the stream.
                if (tasks_.empty()) {
                    break;
                }
            }
            (void)co_await awaitCore(clock_->sleep(100ms));
            // A finish gives up on a recognizer that has stopped decoding, not on a slow one:
            // while the audio still to decode shrinks, the bound counts from now.
            if (const double left = backlogSeconds(); wait && left < backlog) {
                // Keeps the smallest backlog seen. With 6 s left, a fall to 5.5 s renews the
                // deadline; a rise to 5.8 s and a return to 5.5 s do not.
                backlog = left;
                deadline = clock_->wall() + bound;
            }
        }
    }
    std::map<int, std::shared_ptr<ClassicSpeechTask>> tasks;
    {
        std::lock_guard guard(lock_);
        // The tasks are moved out so that cancel() runs without the lock. With starts_ cleared
        // too, answers caused by the cancel are ignored.
        tasks.swap(tasks_);
        starts_.clear();
        committed_.clear();
        history_.clear();
        recognizer_.reset();
    }
    for (const auto& [generation, task] : tasks) {
        task->cancel();
    }
    stream_->finish();
}

} // namespace corvela
