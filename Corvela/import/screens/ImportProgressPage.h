#pragma once

#include "import/ImportPipeline.h"
#include "import/screens/ImportStepRows.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace corvela {

// The body of the import sheet once a run has started: one block per step of the run with
// its state and detail, the live preview under the running step, and the closing line that
// says how the import ended, with the decode note and the status line. It only reads the
// pipeline's published fields (and whether an AI engine is at hand); it starts and stops
// nothing. Everything is read again at each change of the pipeline or of the interface
// language; the elapsed time of the closing line is taken then. Main thread only.
class ImportProgressPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the import sheet")
    Q_PROPERTY(corvela::ImportStepRows* steps READ steps CONSTANT)
    // The recognition block's bar (shown while recognizing or recognized, for a known
    // duration) and its box of the last three lines and the partial text.
    Q_PROPERTY(bool showsRecognitionBar READ showsRecognitionBar NOTIFY changed)
    Q_PROPERTY(double recognized READ recognized NOTIFY changed)
    Q_PROPERTY(double duration READ duration NOTIFY changed)
    Q_PROPERTY(QStringList previewLines READ previewLines NOTIFY changed)
    Q_PROPERTY(QString partial READ partial NOTIFY changed)
    Q_PROPERTY(bool showsRecognitionBox READ showsRecognitionBox NOTIFY changed)
    // The translation block's bar while it translates.
    Q_PROPERTY(bool showsTranslationBar READ showsTranslationBar NOTIFY changed)
    Q_PROPERTY(int translated READ translated NOTIFY changed)
    Q_PROPERTY(int toTranslate READ toTranslate NOTIFY changed)
    // The end of the notes being written; empty when there is no preview.
    Q_PROPERTY(QString notesPreview READ notesPreview NOTIFY changed)
    // "done", "cancelled", "failed", "kept" (to be stored later) or "" for no closing line, and its
    // text; the texts below are published as what they mean and worded by the view.
    Q_PROPERTY(QString closingKind READ closingKind NOTIFY changed)
    Q_PROPERTY(corvela::Wording closingText READ closingText NOTIFY changed)
    Q_PROPERTY(corvela::Wording decodeNote READ decodeNote NOTIFY changed)
    Q_PROPERTY(corvela::Wording statusLine READ statusLine NOTIFY changed)

public:
    using Line = ImportPipeline::Line;
    using Stage = ImportPipeline::Stage;

    // What the page reads besides the pipeline: whether an AI engine is at hand, and the
    // moment the elapsed time counts from and the current moment.
    struct Inputs {
        std::function<bool()> aiAvailable;
        std::function<QDateTime()> startedAt;
        std::function<QDateTime()> now;
    };

    explicit ImportProgressPage(QObject* parent = nullptr);
    ~ImportProgressPage() override;

    // Once: the pipeline the page shows, and what else it reads. Empty until then.
    void follow(ImportPipeline& importer, Inputs inputs);

    ImportStepRows* steps() { return &steps_; }
    bool showsRecognitionBar() const { return showsRecognitionBar_; }
    double recognized() const { return recognized_; }
    double duration() const { return duration_; }
    const QStringList& previewLines() const { return previewLines_; }
    const QString& partial() const { return partial_; }
    bool showsRecognitionBox() const { return !previewLines_.isEmpty() || !partial_.isEmpty(); }
    bool showsTranslationBar() const { return showsTranslationBar_; }
    int translated() const { return translated_; }
    int toTranslate() const { return toTranslate_; }
    const QString& notesPreview() const { return notesPreview_; }
    const QString& closingKind() const { return closingKind_; }
    const Wording& closingText() const { return closingText_; }
    const Wording& decodeNote() const { return decodeNote_; }
    const Wording& statusLine() const { return statusLine_; }

    // Reads the pipeline again: at each of its changes, and when the language switched.
    void update();

    // --- The page's rules

    // The recognition block's detail in `state`: the counts once recognized; the clock, the
    // time left and the lines so far while recognizing; nothing while pending.
    [[nodiscard]] static QString recognitionDetail(int state, double recognized, double duration,
                                                   std::optional<double> eta, int lineCount,
                                                   int speakerNames);
    // "Ann: ", "S3: " for a speaker without a name, "" for a line without a speaker.
    [[nodiscard]] static QString speakerPrefix(const Line& line, const QMap<int, QString>& names);
    // The last three lines, each with its speaker prefix.
    [[nodiscard]] static QStringList lastLines(const std::vector<Line>& lines,
                                               const QMap<int, QString>& names);
    // The notes block's detail: their length once there are notes, else the status.
    [[nodiscard]] static QString notesDetail(const QString& notesText, const Wording& notesStatus);
    // The last 300 characters of the notes.
    [[nodiscard]] static QString notesTail(const QString& notesText);
    // The closing line of a finished run; empty for any other stage.
    [[nodiscard]] static Wording closingTextOf(const Stage& stage, double elapsedSeconds);
    // The blocks shown for a run with `config`, in order.
    [[nodiscard]] static QStringList shownSteps(const ImportPipeline::Config& config,
                                                bool recognizeAgain, bool aiAvailable);

signals:
    void changed();

private:
    ImportPipeline* importer_ = nullptr;
    Inputs inputs_;
    ImportStepRows steps_;
    bool showsRecognitionBar_ = false;
    double recognized_ = 0;
    double duration_ = 0;
    QStringList previewLines_;
    QString partial_;
    bool showsTranslationBar_ = false;
    int translated_ = 0;
    int toTranslate_ = 0;
    QString notesPreview_;
    QString closingKind_;
    Wording closingText_;
    Wording decodeNote_;
    Wording statusLine_;
};

} // namespace corvela
