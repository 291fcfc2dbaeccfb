/*
 * Finds texts on a screen that still show in English, and saves screenshots by area and language.
 * leftInEnglish() gathers the texts of the visible item tree, then judges each by the translation
 * table and by a pattern for English words, listing a repeated text once.
 */
#include "LeftInEnglish.h"

#include "Screen.h"

#include "languages/L10n.h"
#include "shell/Appearance.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace corvela::test {

namespace {

void collect(QQuickItem* item, QStringList& texts) {
    if (!item->isVisible() || item->opacity() <= 0.0) {
        return;
    }
    for (const char* property : {"text", "placeholderText"}) {
        const QVariant value = item->property(property);
        if (value.typeId() == QMetaType::QString && !value.toString().trimmed().isEmpty()) {
            texts.append(value.toString().trimmed());
        }
    }
    for (QQuickItem* child : item->childItems()) {
        collect(child, texts);
    }
}

// Two English words in a row and no letter of the language's own script.
bool englishWords(const QString& text, const QString& lang) {
    // Capitals do not match: "Open the file" is caught by "the file", but "Save file" is not.
    static const QRegularExpression words(QStringLiteral("\\b[a-z]{3,} [a-z]{2,}\\b"));
    static const QRegularExpression ownScript(
        QStringLiteral("[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}\\x{AC00}-\\x{D7AF}\\x{0400}-"
                       "\\x{04FF}]"));
    // These three are written in the scripts matched above, so Latin words stand out; for other
    // languages the pattern would prove nothing.
    if (lang != u"ja" && lang != u"ko" && lang != u"ru") {
        return false;
    }
    return text.contains(words) && !text.contains(ownScript);
}

} // namespace

QStringList leftInEnglish(const Screen& screen, const QString& lang) {
    QStringList texts;
    if (screen.window()) {
        collect(screen.window()->contentItem(), texts);
    }
    const auto table = L10n::translationsTable().value(lang);
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QStringList left;
    for (const QString& text : texts) {
        QString row = text;
        auto found = table.constFind(row);
        if (found == table.constEnd()) {
            // A text with numbers gets a second lookup with # for each run of digits: "Page 12 of
            // 30" is tried as "Page # of #".
            row.replace(digits, QStringLiteral("#"));
            found = table.constFind(row);
        }
        // A translation equal to its key is no finding by itself, since the text looks the same in
        // both languages.
        const bool worded = found != table.constEnd() && *found != row;
        if ((worded || englishWords(text, lang)) && !left.contains(text)) {
            left.append(text);
        }
    }
    return left;
}

QString grabIn(Screen& screen, const QString& area, const QString& name, const QString& lang) {
    Appearance::applyFont(L10n::lang());
    screen.settle();
    const QString folder = QStringLiteral(PELNOR_SCREENS_DIR "/") + area;
    QDir().mkpath(folder);
    const QString file = folder + u'/' + name + u'-' + lang + QStringLiteral(".png");
    const QImage image = screen.window() ? screen.window()->grabWindow() : QImage();
    // A failed grab marks the test as failed without stopping it, and the path is still returned.
    if (image.isNull() || !image.save(file)) {
        ADD_FAILURE() << "could not grab " << file.toStdString();
    }
    return file;
}

} // namespace corvela::test
