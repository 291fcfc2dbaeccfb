#pragma once

#include "asr/LocalAsrConfig.h"
#include "async/CancellationToken.h"
#include "async/MainTask.h"
#include "import/ImportHost.h"
#include "import/MediaDecoder.h"
#include "languages/OnDeviceTranslator.h"
#include "languages/RecognizerEngine.h"
#include "languages/Vocabulary.h"
#include "languages/Wording.h"
#include "recognition/Transcriber.h"
#include "recognition/TranscriptEvent.h"
#include "runtime/Clock.h"
#include "runtime/LogSink.h"
#include "speakers/diarizer/SpeakerDiarizer.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pelnor {
class CoreError;
class LlmClient;
} // namespace pelnor

namespace corvela {

class OnDeviceTranslation;
class SecretStore;
class Settings;
class TranslationSessionHost;

// The media import: turns one audio or video file into a meeting record. It probes the
// file, decodes and recognizes it with the chosen recognizer while the speaker diarizer
// hears the same samples, folds provisional speakers, lets the language model check the
// text, translates the lines, writes notes and answers questions with engines of its own,
// and saves the record into a project through the session controller (ImportHost). Its
// fields are what the import sheet shows; `changed` tells that any of them changed.
//
// One per session controller, kept for the life of the application. Everything runs on
// the main thread, the run as one main-thread task (the worker) that cancel() stops at its
// next check; only the recognition stage adds a feeding thread and an event task. The
// controller is held weakly: once it is gone, start() and the run do nothing. A cancelled
// or failed run saves nothing. Times are seconds on the file's timeline.
class ImportPipeline : public QObject {
    Q_OBJECT

public:
    enum class Translation { off, onDevice, ai };

    // The language-model engine for notes, title and questions: none, the on-device model,
    // or a provider of the catalog by id.
    struct Notes {
        enum class Kind { off, onDevice, api };
        Kind kind = Kind::off;
        QString id;

        static Notes off() { return {}; }
        static Notes onDevice() { return {Kind::onDevice, {}}; }
        static Notes api(QString id) { return {Kind::api, std::move(id)}; }
        // "off", "apple" or "api(\"id\")".
        [[nodiscard]] QString text() const;
        bool operator==(const Notes&) const = default;
    };

    // The options of one import; the sheet edits a copy.
    struct Config {
        QString project;
        RecognizerEngine asr = RecognizerEngine::whisper;
        QString language;
        Translation translation = Translation::off;
        Notes notes;
        bool makeNotes = true;
        bool makeQa = true;
        bool speakers = true;
        bool operator==(const Config&) const = default;
    };

    struct Line {
        int id = 0;
        double t = 0;
        QString text;
        std::optional<int> speaker;
        std::optional<QString> translation;
        std::optional<double> end;
        bool operator==(const Line&) const = default;
    };

    struct Stage {
        enum class Kind {
            idle,
            probing,
            transcribing,
            translating,
            notes,
            qa,
            saving,
            done,
            cancelled,
            failed
        };
        Kind kind = Kind::idle;
        Wording message; // the text shown for failed
        // Failed only to be stored now: the import is kept and stored once there is room, so
        // it is not run again.
        bool kept = false;

        static Stage of(Kind kind) { return {kind, {}, false}; }
        static Stage failed(Wording message) { return {Kind::failed, std::move(message), false}; }
        static Stage keptForLater(Wording message) {
            return {Kind::failed, std::move(message), true};
        }
        // probing through saving.
        [[nodiscard]] bool busy() const;
        bool operator==(const Stage&) const = default;
    };

    // The run's own failures.
    struct Failure {
        // projectGone: the project chosen for the import (the detail) no longer exists.
        enum class Kind { engineUnavailable, saveFailed, nothingRecognized, projectGone };
        Kind kind = Kind::nothingRecognized;
        QString detail;

        // The message shown: the detail; "保存失败 / saving failed" with the detail after ": ";
        // "没有识别出任何内容（是不是选错了语言？）/ nothing was recognized (wrong language?)". A
        // detail that is a bilingual literal is worded with it, any other detail stands.
        [[nodiscard]] Wording description() const;
    };

    // How a run ended when it did not succeed: cancelled, or failed with the text shown and
    // the text logged, and whether its import is kept to be stored later.
    struct RunError {
        bool cancelled = false;
        Wording message;
        QString logText;
        bool kept = false;

        static RunError cancellation() { return {true, {}, QStringLiteral("cancelled"), false}; }
        static RunError of(const Failure& failure);
        static RunError of(const MediaDecoder::Failure& failure);
        static RunError of(const TranscriberError& error);
    };
    using Result = std::expected<void, RunError>;

    // What the import reaches outside the controller.
    struct Services {
        Settings& settings;
        SecretStore& secrets;
        std::shared_ptr<pelnor::Clock> clock;
        pelnor::LogSink log;
        std::shared_ptr<OnDeviceTranslation> onDeviceTranslation;
        // The recognizers, each call a new one, not started: the speech analyzer (and
        // whether it knows a language), the classic recognizer, the precise recognizer.
        std::function<std::shared_ptr<Transcriber>()> speechAnalyzer;
        std::function<bool(const QString& language)> speechAnalyzerSupports;
        // Whether the speech analyzer's model for a language is in place.
        std::function<bool(const QString& language)> speechAnalyzerInstalled;
        std::function<std::shared_ptr<Transcriber>()> classic;
        std::function<std::shared_ptr<Transcriber>(pelnor::LocalAsrConfig)> precise;
        // The precise models may run; the hardware line is not met.
        bool preciseAllowed = false;
        bool belowHardwareLine = false;
        // The system's preferred languages, most wanted first.
        QStringList preferredLanguages;
    };

    ImportPipeline(Services services, std::weak_ptr<ImportHost> engine, QObject* parent = nullptr);
    ~ImportPipeline() override;

    // --- What the sheet shows

    const std::optional<QString>& file() const { return file_; }
    const QString& fileName() const { return fileName_; }
    double duration() const { return duration_; }
    const std::optional<QDateTime>& created() const { return created_; }
    const std::optional<Wording>& sourceError() const { return sourceError_; }
    bool isMovie() const { return movie_; }
    bool presented() const { return presented_; }
    void setPresented(bool presented);
    const Stage& stage() const { return stage_; }
    double recognized() const { return recognized_; }
    double fed() const { return fed_; }
    const std::optional<double>& eta() const { return eta_; }
    const QString& partial() const { return partial_; }
    const std::vector<Line>& lines() const { return lines_; }
    int toTranslate() const { return toTranslate_; }
    int translated() const { return translated_; }
    const Wording& notesStatus() const { return notesStatus_; }
    const QString& notesText() const { return notesText_; }
    int qaCount() const { return qaCount_; }
    const std::optional<QString>& savedName() const { return savedName_; }
    const QString& savedProject() const { return savedProject_; }
    const Wording& statusLine() const { return statusLine_; }
    const Wording& decodeNote() const { return decodeNote_; }
    const QMap<int, QString>& speakerNames() const { return speakerNames_; }
    bool cancelling() const { return cancelling_; }

    const Config& config() const { return config_; }
    // The sheet writes its edited copy back just before it calls start().
    void setConfig(const Config& config);
    // A project was renamed: the options and a run that file into it take the new name.
    void projectRenamed(const QString& oldName, const QString& newName);
    OnDeviceTranslator& onDeviceTranslator() { return *onDeviceTranslator_; }

    // --- Lifecycle

    // Takes a file for import and probes it; false, changing nothing, while busy.
    // `handedOver`: the file is a copy of ours, deleted when it is let go. `target`: the saved
    // record whose kept recording `path` is, recognized again in place of its transcript.
    bool prepare(const QString& path, bool handedOver,
                 std::optional<pelnor::KbFile> target = std::nullopt);
    // The saved record being recognized again; none for a new import.
    const std::optional<pelnor::KbFile>& target() const { return target_; }
    // Starts the run of the held file.
    void start();
    // Asks a running import to stop; the stage moves to cancelled when the run ends.
    void cancel();
    [[nodiscard]] bool canCancel() const;
    // After done, cancelled or failed: the same file and options again, from idle; never for
    // an import kept to be stored later.
    void retry();
    // Hides the sheet; lets the file go unless a run is busy.
    void closeSheet();
    // The options the settings give now.
    [[nodiscard]] Config settingsSnapshot() const;

    // The recognizers offered now, the speech analyzer first.
    [[nodiscard]] QList<RecognizerEngine> recognizerEngines() const;
    // The language-model engines offered now: the on-device model first when it can answer,
    // then the providers usable without asking anything more.
    [[nodiscard]] QList<Notes> aiEngines() const;

    // The run of the worker; the steps below are its parts.
    [[nodiscard]] QCoro::Task<Result> run(QString path, Config config,
                                          std::shared_ptr<CancellationToken> cancel);
    [[nodiscard]] QCoro::Task<Result> recognize(QString path, Config config,
                                                QList<Vocabulary::Entry> entries,
                                                QStringList hotwords,
                                                std::shared_ptr<CancellationToken> cancel);
    // The recognizer for the import, made but not started: the speech analyzer when
    // `speechAnalyzer` (what usesSpeechAnalyzer decided for the import), the classic recognizer
    // otherwise, the precise one for its engine.
    [[nodiscard]] QCoro::Task<std::expected<std::shared_ptr<Transcriber>, Failure>>
    makeTranscriber(Config config, bool speechAnalyzer, QString context);
    // Whether the import of `config` uses the speech analyzer, by the settings now.
    bool usesSpeechAnalyzer(const Config& config) const;
    // Folds speakers the diarizer only held provisionally into the ones they were taken for.
    void applySpeakerAliases();
    // Lets the model check the lines; the number changed, or none when cancelled.
    [[nodiscard]] QCoro::Task<std::optional<int>>
    checkText(QList<Vocabulary::Entry> vocabulary, std::shared_ptr<CancellationToken> cancel);
    // Translates the lines into `target`; false when cancelled.
    [[nodiscard]] QCoro::Task<bool> translateLines(Config config, QString target, QString provider,
                                                   std::shared_ptr<CancellationToken> cancel);
    // The notes of the transcript as Markdown; empty when writing them failed.
    [[nodiscard]] QCoro::Task<QString> writeNotes(std::shared_ptr<pelnor::LlmClient> llm,
                                                  QStringList glossary, QDateTime start);
    void publishProgress(double fed, double recognized);

    // --- Pure parts, public for their tests

    // a is not empty and a and b share their language and script, or their part before "-".
    [[nodiscard]] static bool sameLanguage(const QString& a, const QString& b);
    // The slot with the most audio in the runs; none without runs.
    [[nodiscard]] static std::optional<int>
    dominantSpeaker(const std::vector<SpeakerDiarizer::Segment>& runs);
    // A line to append: text, start, end and speaker slot.
    struct Piece {
        QString text;
        double t = 0;
        std::optional<double> end;
        std::optional<int> speaker;
        bool operator==(const Piece&) const = default;
    };
    // The lines of a final result with timed pieces, split where the speaker changes.
    [[nodiscard]] static std::vector<Piece>
    splitTimed(const TranscriptEvent::FinalTimed& event,
               const std::optional<std::vector<SpeakerDiarizer::Segment>>& runs);
    // Follows the alias map from a slot, at most 8 steps.
    [[nodiscard]] static int resolveSpeakerAlias(const QMap<int, int>& aliases, int slot);
    // The transcript text the notes engine reads: "[HH:mm:ss] speaker: text" per line.
    [[nodiscard]] static QString notesTranscript(const std::vector<Line>& lines,
                                                 const QMap<int, QString>& names,
                                                 const QDateTime& start);
    // One new line's span on the record's timeline and its speaker number.
    struct TimedSpeaker {
        double t = 0;
        double end = 0;
        std::optional<int> speaker;
    };
    // The names the saved record gave the speakers: each number takes the name most of its
    // lines meet at their middle moment in the record's lines; "S" and digits are no names.
    [[nodiscard]] static QMap<int, QString>
    speakerNamesByTime(const std::vector<TranscriptRecord::Line>& recordLines,
                       const std::vector<TimedSpeaker>& lines);
    // Whether the translation step sends the line: by the target's script when the spoken
    // language was detected.
    [[nodiscard]] static bool needsTranslation(const QString& text, const QString& target,
                                               bool detected, bool modelBackend);

signals:
    void changed();

private:
    class Clock;
    class Sink;
    struct SpeakerState;

    // The user text of a core failure: "连不上服务器 / cannot connect", "超时 / timeout", or
    // its display text.
    [[nodiscard]] static Wording errorText(const pelnor::CoreError& error);
    void resetProgress();
    void releaseFile();
    void setStage(Stage stage);
    void log(pelnor::LogLevel level, const QString& message) const;
    template <class T> void update(T& field, T value) {
        if (!(field == value)) {
            field = std::move(value);
            emit changed();
        }
    }
    void appendLine(const Piece& piece, const Vocabulary::Corrector& corrector);
    QString speakerLabel(const Line& line) const;
    // A recognition again after its translation: the transcript replaced, the notes written
    // again.
    QCoro::Task<Result> finishAgain(ImportHost& engine, pelnor::KbFile target, Config config);
    QDateTime now() const;
    // The questions of the transcript and their answers as the record's Q&A section; empty
    // when the questions failed.
    QCoro::Task<std::expected<QString, RunError>> questions(std::shared_ptr<pelnor::LlmClient> llm,
                                                            QDateTime start);
    // The lines of one final result: `from` to `to` is its span on the file's timeline.
    static QCoro::Task<std::vector<Piece>> attribute(TranscriptEvent event, double from, double to,
                                                     std::shared_ptr<SpeakerState> speakers,
                                                     std::shared_ptr<Transcriber> transcriber);
    QCoro::Task<> readEvents(std::shared_ptr<Transcriber> transcriber, std::shared_ptr<Clock> clock,
                             std::shared_ptr<SpeakerState> speakers,
                             std::shared_ptr<const Vocabulary::Corrector> corrector);

    const Services services_;
    std::weak_ptr<ImportHost> engine_;
    std::unique_ptr<OnDeviceTranslator> onDeviceTranslator_;
    std::unique_ptr<TranslationSessionHost> translationHost_;

    std::optional<QString> file_;
    QString fileName_;
    double duration_ = 0;
    std::optional<QDateTime> created_;
    std::optional<Wording> sourceError_;
    std::optional<pelnor::KbFile> target_;
    bool movie_ = false;
    bool presented_ = false;
    Stage stage_;
    double recognized_ = 0;
    double fed_ = 0;
    std::optional<double> eta_;
    QString partial_;
    std::vector<Line> lines_;
    int toTranslate_ = 0;
    int translated_ = 0;
    Wording notesStatus_;
    QString notesText_;
    int qaCount_ = 0;
    std::optional<QString> savedName_;
    QString savedProject_;
    Wording statusLine_;
    Wording decodeNote_;
    QMap<int, QString> speakerNames_;
    bool cancelling_ = false;

    Config config_;
    // The project the run under way files into; follows a rename.
    QString runProject_;
    MainTask worker_;
    bool handedOver_ = false;
    QDateTime startedAt_;
    QMap<int, int> speakerAliases_;
    // Counts probes, so that a probe of a file let go meanwhile changes nothing.
    int probeSerial_ = 0;
};

} // namespace corvela
