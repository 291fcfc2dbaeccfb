/*
 * Lets a view export, share, save and copy one record, keeping the state its menu and save panel
 * bind to. Files to be saved go through requestSave(), which holds one pending file and signals
 * the view; the view answers with saveTo(), which settles the final name and copies the file.
 * Sharing runs apart from that: shareMeeting() starts a coroutine that leaves the finished package
 * in sharedFile_, and the reveal, mail, copy and save calls do nothing until it is there. The menu
 * flags are a snapshot taken by refresh(), while each export or copy asks the source for the
 * record again.
 */
#include "records/screens/RecordExport.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/desktop/WholeWrite.h"
#include "records/Exporter.h"
#include "session/Engine.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrlQuery>

namespace corvela {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a format added
// without a title. The literals are UTF-8, which is why formatTitles() decodes them with
// fromUtf8().
const char* formatTitle(ExportFormat format) {
    switch (format) {
    case ExportFormat::markdown:
        return "Markdown（记录 + 转写） / Markdown (record + transcript)";
    case ExportFormat::text:
        return "纯文本转写 / Plain-text transcript";
    case ExportFormat::srt:
        return "SRT 字幕 / SRT subtitles";
    case ExportFormat::vtt:
        return "WebVTT 字幕 / WebVTT subtitles";
    case ExportFormat::pdf:
        return "PDF";
    }
    return "";
}

// The save panel's filter for a content type: its description and its file patterns.
QString filterOf(const QString& contentType) {
    const QMimeType type = QMimeDatabase().mimeTypeForName(contentType);
    // A type the MIME database does not know gives an empty filter.
    return type.isValid() ? type.filterString() : QString();
}

void copyText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

} // namespace

RecordExport::RecordExport(QObject* parent) : QObject(parent) {}

RecordExport::~RecordExport() = default;

Engine* RecordExport::engine() const {
    return engine_;
}

void RecordExport::setEngine(Engine* engine) {
    // The engine is set once: null and later calls are ignored, so the connection below is never
    // made twice for one engine. engine_ is a QPointer and turns null when the engine is
    // destroyed, hence the checks before each use elsewhere.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    // The titles are worded on each read, so the view only has to be told to read them again when
    // the language changes.
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &RecordExport::textsChanged);
    emit engineChanged();
}

void RecordExport::setSource(RecordSource* source) {
    if (source != source_) {
        source_ = source;
        emit sourceChanged();
    }
}

void RecordExport::setFileProject(const QString& project) {
    if (project != fileProject_) {
        fileProject_ = project;
        emit fileChanged();
        // offersShare() is worked out from the project and name on each read, so the menu changes
        // with them. offersRecording_ keeps its value until the next refresh().
        emit menuChanged();
    }
}

void RecordExport::setFileName(const QString& name) {
    if (name != fileName_) {
        fileName_ = name;
        emit fileChanged();
        emit menuChanged();
    }
}

bool RecordExport::offersShare() const {
    return !fileProject_.isEmpty() && isRecordFileName(fileName_);
}

QStringList RecordExport::formatTitles() const {
    QStringList titles;
    for (const ExportFormat format : allExportFormats) {
        // The position in this list is the index that formatEnabled() and exportFormat() take, so
        // all three must follow allExportFormats.
        titles << L10n::text(QString::fromUtf8(formatTitle(format)));
    }
    return titles;
}

QString RecordExport::pendingName() const {
    return QFileInfo(pendingFile_).fileName();
}

std::optional<TranscriptRecord> RecordExport::record() const {
    return source_ ? source_->exportedRecord() : std::nullopt;
}

void RecordExport::refresh() {
    const std::optional<TranscriptRecord> made = record();
    hasRecord_ = made.has_value();
    timed_ = made && made->isTimed();
    hasLines_ = made && !made->lines.empty();
    // The recording is looked up only when both the project and the file name are known; otherwise
    // the menu does not offer it.
    offersRecording_ = engine_ && !fileProject_.isEmpty() && !fileName_.isEmpty() &&
                       engine_->recordAccess().recordingURL(fileProject_, fileName_).has_value();
    emit menuChanged();
}

bool RecordExport::formatEnabled(int index) const {
    // The bounds are checked before the index is used as a subscript. With no record at the last
    // refresh(), no format is enabled.
    if (index < 0 || index >= static_cast<int>(allExportFormats.size()) || !hasRecord_) {
        return false;
    }
    return timed_ || !isSubtitle(allExportFormats[static_cast<std::size_t>(index)]);
}

void RecordExport::exportFormat(int index) {
    if (index < 0 || index >= static_cast<int>(allExportFormats.size())) {
        return;
    }
    // Read afresh, not taken from the refresh() flags: the record may have changed or gone since
    // the menu opened, and then nothing is written.
    const std::optional<TranscriptRecord> made = record();
    if (!made) {
        return;
    }
    const ExportFormat format = allExportFormats[static_cast<std::size_t>(index)];
    const auto written = Exporter::write(*made, format, L10n::lang());
    if (!written) {
        setError(Wording::of(written.error()));
        return;
    }
    requestSave(*written, contentType(format));
}

void RecordExport::copyTranscript() {
    if (const std::optional<TranscriptRecord> made = record()) {
        copyText(made->plainText());
    }
}

void RecordExport::copyMarkdown() {
    if (const std::optional<TranscriptRecord> made = record()) {
        copyText(Exporter::markdown(*made));
    }
}

void RecordExport::saveRecording() {
    if (!engine_) {
        return;
    }
    if (const auto url = engine_->recordAccess().recordingURL(fileProject_, fileName_)) {
        requestSave(*url, QStringLiteral("audio/mp4"));
    }
}

void RecordExport::shareMeeting() {
    // A second request while a package is being made is dropped, so pack_ is never replaced while
    // it runs.
    if (!engine_ || !offersShare() || packing()) {
        return;
    }
    // The project and name are copied, so a change of either while packing does not affect the
    // package under way.
    pack_ =
        MainTask::start([self = QPointer(this), engine = engine_, project = fileProject_,
                         name = fileName_](auto) { return runPack(self, engine, project, name); });
    emit packingChanged();
}

// Static, with its parameters by value: they live in the coroutine's frame, so nothing here
// depends on this object surviving the wait.
QCoro::Task<> RecordExport::runPack(QPointer<RecordExport> self, QPointer<Engine> engine,
                                    QString project, QString name) {
    pelnor::KbFile file;
    file.project = project.toStdString();
    file.name = name.toStdString();
    const auto packed = co_await engine->packMeeting(std::move(file));
    // The object may have been destroyed during the wait; from here on nothing suspends, so one
    // check is enough.
    if (!self) {
        co_return;
    }
    // Queued because this coroutine has not finished yet: a view told directly would read
    // packing() while the task is still running.
    QMetaObject::invokeMethod(self.data(), &RecordExport::packingChanged, Qt::QueuedConnection);
    if (!packed) {
        self->setError(Wording::of(packed.error()));
        co_return;
    }
    // Set before the signal, since the share picker's calls read it. A failed pack returns above
    // and leaves an earlier package in place.
    self->sharedFile_ = *packed;
    emit self->shareRequested();
}

// There is one pending slot, so a new request replaces a file not yet saved. pendingChanged goes
// out first so that the panel opens with the new name and filter.
void RecordExport::requestSave(const QString& file, const QString& type) {
    pendingFile_ = file;
    pendingFilter_ = filterOf(type);
    emit pendingChanged();
    emit saveRequested();
}

void RecordExport::saveTo(const QUrl& target) {
    // A cancelled or unused request needs no clean-up: the pending file stays set, also after a
    // save, until the next request replaces it. Targets that are not local files are ignored.
    if (pendingFile_.isEmpty() || !target.isLocalFile()) {
        return;
    }
    const QString path = savedPath(pendingFile_, target.toLocalFile());
    const auto saved = saveCopy(pendingFile_, path);
    if (!saved) {
        if (engine_) {
            engine_->services().logWarning(QStringLiteral("[export] save failed: ") +
                                           saved.error().text());
        }
        setError(saved.error());
        return;
    }
    if (engine_) {
        engine_->services().logInfo(QStringLiteral("[export] saved ") + QFileInfo(path).fileName());
    }
}

// For a pending "notes.srt", "budget" becomes "budget.srt" and "budget.SRT" stays as typed, while
// "budget.txt" becomes "budget.txt.srt". Only the part after the last dot counts as the suffix.
QString RecordExport::savedPath(const QString& file, const QString& target) {
    const QString suffix = QFileInfo(file).suffix();
    if (suffix.isEmpty() || target.endsWith(u'.' + suffix, Qt::CaseInsensitive)) {
        return target;
    }
    return target + u'.' + suffix;
}

std::expected<void, Wording> RecordExport::saveCopy(const QString& file, const QString& target) {
    // Saving a file onto itself counts as done. Both paths are made absolute first, so a relative
    // and an absolute spelling of one place match.
    if (QFileInfo(file).absoluteFilePath() == QFileInfo(target).absoluteFilePath()) {
        return {};
    }
    // Every failure below names the target's folder first and the reason second, in the order of
    // the two placeholders.
    const auto failed = [&](const QString& reason) {
        return std::unexpected(Wording::pair(QStringLiteral("无法存到 %@：%@"),
                                             QStringLiteral("Could not save to %@: %@"),
                                             {QFileInfo(target).absolutePath(), reason}));
    };
    // Written beside and put in place once whole: a full disk leaves no cut-off copy, and the
    // file the user chose to replace stays as it was.
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        return failed(source.errorString());
    }
    QSaveFile out(target);
    // Unbuffered, so that a write error shows up during the copy and not later when a buffer is
    // flushed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return failed(out.errorString());
    }
    // Returning without commit() makes QSaveFile discard its temporary file, and the target is
    // untouched.
    if (const auto refused = copyWhole(source, out)) {
        return failed(*refused);
    }
    if (!out.commit()) {
        return failed(out.errorString());
    }
    return {};
}

// For "/tmp/Plan 1.2.zip" the subject is "Plan 1.2", since only the last suffix is cut, and the
// attachment is given as a file URL. "attach" is not a standard mailto field, so it is up to the
// mail program to honour it.
QUrl RecordExport::mailDraft(const QString& file) {
    QUrl url(QStringLiteral("mailto:"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QFileInfo(file).completeBaseName());
    query.addQueryItem(QStringLiteral("attach"), QUrl::fromLocalFile(file).toString());
    url.setQuery(query);
    return url;
}

void RecordExport::revealShared() {
    // Opens the folder that holds the package, not the package itself.
    if (!sharedFile_.isEmpty() && engine_ && engine_->services().urlOpener) {
        (void)engine_->services().urlOpener->open(
            QUrl::fromLocalFile(QFileInfo(sharedFile_).absolutePath()));
    }
}

void RecordExport::mailShared() {
    if (!sharedFile_.isEmpty() && engine_ && engine_->services().urlOpener) {
        (void)engine_->services().urlOpener->open(mailDraft(sharedFile_));
    }
}

void RecordExport::copyShared() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (sharedFile_.isEmpty() || !clipboard) {
        return;
    }
    auto data = std::make_unique<QMimeData>();
    // The copy carries the file's URL in two forms: the general URL list, and the file-manager
    // format whose first line says copy as opposed to cut.
    const QUrl url = QUrl::fromLocalFile(sharedFile_);
    data->setUrls({url});
    // What file managers read to paste a copied file.
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
                  QByteArray("copy\n") + url.toEncoded());
    // The clipboard takes ownership of the data, hence release().
    clipboard->setMimeData(data.release());
}

void RecordExport::saveShared() {
    if (!sharedFile_.isEmpty()) {
        // The type is detected from the package itself, and the save then takes the same path as
        // an export.
        requestSave(sharedFile_, QMimeDatabase().mimeTypeForFile(sharedFile_).name());
    }
}

void RecordExport::setError(const Wording& error) {
    assign(this, error_, error, &RecordExport::errorChanged);
}

void RecordExport::dismissError() {
    setError(Wording());
}

// Checks the shape only: "2026-03-04 0930 Budget.md" matches, "2026-03-04 Budget.md" does not, and
// the digits are not tested as a real date or time. The space after the time is required.
bool RecordExport::isRecordFileName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{4} "));
    return pattern.match(name).hasMatch();
}

} // namespace corvela
