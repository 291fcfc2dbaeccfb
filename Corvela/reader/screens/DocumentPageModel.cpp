/*
 * Loads a document's text for display and passes its links on. The setters for engine, project and
 * name all emit fileChanged(), which the constructor ties to load(), so each real change reads at
 * once, even while other properties are still unset.
 */
#include "reader/screens/DocumentPageModel.h"

#include "markdown/screens/MarkdownLink.h"
#include "session/Engine.h" // and the parts it owns

#include <QFile>
#include <QStringDecoder>

namespace corvela {

DocumentPageModel::DocumentPageModel(QObject* parent) : QObject(parent) {
    connect(this, &DocumentPageModel::fileChanged, this, &DocumentPageModel::load);
}

Engine* DocumentPageModel::engine() const {
    return engine_;
}

void DocumentPageModel::setEngine(Engine* engine) {
    if (engine_ != engine) {
        engine_ = engine;
        emit fileChanged();
    }
}

void DocumentPageModel::setProject(const QString& project) {
    if (project_ != project) {
        project_ = project;
        emit fileChanged();
    }
}

void DocumentPageModel::setName(const QString& name) {
    if (name_ != name) {
        name_ = name;
        emit fileChanged();
    }
}

QString DocumentPageModel::readUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The decoder remembers invalid bytes, so a damaged file gives no text instead of one with
    // replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(file.readAll());
    return decoder.hasError() ? QString() : text;
}

void DocumentPageModel::load() {
    QString text;
    // Without an engine or a name the text becomes empty, which also clears an earlier document.
    if (engine_ && !name_.isEmpty()) {
        text = readUtf8(engine_->knowledge().kbRoot() + u'/' + project_ + u'/' + name_);
    }
    if (text_ != text) {
        text_ = std::move(text);
        emit textChanged();
    }
}

void DocumentPageModel::openLink(const QString& link) {
    if (engine_) {
        MarkdownLink::follow(
            link, [this](const QString& time) { engine_->openTimeLink(time); },
            engine_->services().urlOpener.get());
    }
}

} // namespace corvela
