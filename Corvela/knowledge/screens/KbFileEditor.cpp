#include "knowledge/screens/KbFileEditor.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "platform/desktop/UrlOpener.h"
#include "records/RecordFiles.h"
#include "session/Engine.h" // and the parts it owns

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace corvela {

KbFileEditor::KbFileEditor(QObject* parent) : QObject(parent) {}

KbFileEditor::~KbFileEditor() = default;

Engine* KbFileEditor::engine() const {
    return engine_;
}

void KbFileEditor::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(&engine->knowledge(), &KnowledgeControl::kbFilesChanged, this,
            &KbFileEditor::fileChanged);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        emit fileChanged();
        emit footerChanged();
    });
    emit engineChanged();
}

void KbFileEditor::setFileName(const QString& name) {
    assign(this, fileName_, name, &KbFileEditor::fileChanged);
}

void KbFileEditor::setFileProject(const QString& project) {
    assign(this, fileProject_, project, &KbFileEditor::fileChanged);
}

void KbFileEditor::setRecordText(const QString& text) {
    if (assign(this, recordText_, text, &KbFileEditor::textChanged)) {
        emit footerChanged();
    }
}

QString KbFileEditor::subtitle() const {
    quint32 chunks = 0;
    if (engine_) {
        for (const auto& file : engine_->knowledge().kbFiles()) {
            if (QString::fromStdString(file.project) == fileProject_ &&
                QString::fromStdString(file.name) == fileName_) {
                chunks = file.chunks;
                break;
            }
        }
    }
    return L10n::pair(QStringLiteral("项目「%@」 · %@ 段"),
                      QStringLiteral("Project \"%@\" · %@ chunks"),
                      {fileProject_, QString::number(chunks)});
}

QString KbFileEditor::footerKind() const {
    if (error_) {
        return QStringLiteral("error");
    }
    return unsaved() ? QStringLiteral("unsaved") : QStringLiteral("hint");
}

QString KbFileEditor::footerText() const {
    if (error_) {
        return *error_;
    }
    if (unsaved()) {
        return L10n::text(QStringLiteral("有未保存的修改 / Unsaved changes"));
    }
    return L10n::text(QStringLiteral("保存后会重新建立索引，问答会用新内容 / Saving re-indexes the "
                                     "file; answers use the new text"));
}

std::optional<QString> KbFileEditor::location() const {
    if (!engine_ || fileName_.isEmpty()) {
        return std::nullopt;
    }
    const auto path =
        RecordFiles::projectFile(engine_->knowledge().kbRoot(), fileProject_, fileName_);
    return path ? std::optional(*path) : std::nullopt;
}

QString KbFileEditor::text(const QString& bilingual, const QString& uiLang) const {
    Q_UNUSED(uiLang)
    return L10n::text(bilingual);
}

std::optional<QString> KbFileEditor::readDisk() const {
    const auto path = location();
    if (!path) {
        return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

void KbFileEditor::load() {
    diskText_ = readDisk();
    setError(std::nullopt);
    assign(this, confirmDiscard_, false, &KbFileEditor::confirmDiscardChanged);
    savedRecord_ = diskText_.value_or(QString());
    recordText_ = savedRecord_;
    emit textChanged();
    emit footerChanged();
}

void KbFileEditor::save() {
    setError(std::nullopt);
    if (unsaved()) {
        const auto path = location();
        if (!engine_ || !path) {
            setError(QStringLiteral("invalid file name / 文件名无效: ") + fileName_);
            return;
        }
        // Another program (or a sync) wrote the file after it was loaded: the user decides.
        const std::optional<QString> onDisk = readDisk();
        if (onDisk != diskText_) {
            diskText_ = onDisk;
            setError(L10n::pair(
                QStringLiteral(
                    "「%@」在别处被改过。再按一次保存会覆盖那些改动，取消可以放弃你的修改。"),
                QStringLiteral("%@ was changed elsewhere since it was opened. Save again to write "
                               "over those changes, or Cancel to drop yours."),
                {fileName_}));
            return;
        }
        if (const auto failed = engine_->saveKbDocument(recordText_, *path, true)) {
            setError(*failed);
            return;
        }
        diskText_ = recordText_;
        savedRecord_ = recordText_;
        emit textChanged();
        emit footerChanged();
    }
    emit closed();
}

void KbFileEditor::cancel() {
    if (unsaved()) {
        assign(this, confirmDiscard_, true, &KbFileEditor::confirmDiscardChanged);
        return;
    }
    emit closed();
}

void KbFileEditor::discard() {
    assign(this, confirmDiscard_, false, &KbFileEditor::confirmDiscardChanged);
    emit closed();
}

void KbFileEditor::keepEditing() {
    assign(this, confirmDiscard_, false, &KbFileEditor::confirmDiscardChanged);
}

void KbFileEditor::reveal() {
    if (const auto path = location(); path && engine_ && engine_->services().urlOpener) {
        (void)engine_->services().urlOpener->open(
            QUrl::fromLocalFile(QFileInfo(*path).absolutePath()));
    }
}

void KbFileEditor::setError(std::optional<QString> error) {
    if (error != error_) {
        error_ = std::move(error);
        emit footerChanged();
    }
}

} // namespace corvela
