// The symbols the screens show, as icons of the desktop's theme: every one loads offscreen on
// a desktop with no icon theme of its own, from the distribution's fallback theme alone, and
// every symbol a screen names is in the table.
#include "controls/screens/Symbols.h"

#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Pixels the icon actually draws, not a blank or missing-image square.
int drawnPixels(const QIcon& icon) {
    const QImage image = icon.pixmap(QSize(16, 16)).toImage();
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return drawn;
}

TEST(SymbolsTest, EveryIconLoadsFromTheFallbackThemeAlone) {
    QIcon::setThemeName(QStringLiteral("pelnor-no-such-theme"));
    Symbols::useFallbackTheme();
    ASSERT_FALSE(Symbols::table().empty());
    for (const auto& [symbol, name] : Symbols::table()) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        EXPECT_FALSE(icon.isNull()) << symbol << " -> " << name;
        EXPECT_GT(drawnPixels(icon), 8) << symbol << " -> " << name << " draws nothing";
    }
}

TEST(SymbolsTest, EverySymbolAScreenNamesIsInTheTable) {
    EXPECT_EQ(Symbols::icon(QStringLiteral("trash")), QStringLiteral("user-trash-symbolic"));
    EXPECT_EQ(Symbols::icon(QStringLiteral("no.such.symbol")), QString());
    const QRegularExpression named(QStringLiteral(R"re(Symbols\.icon\("([^"]+)"\))re"));
    const QRegularExpression chosen(QStringLiteral(R"re(Symbols\.icon\(([^)]*\?[^)]*)\))re"));
    const QRegularExpression quoted(QStringLiteral(R"re([?:]\s*"([a-z0-9.]+)")re"));
    QSet<QString> symbols;
    QDirIterator files(QStringLiteral(PELNOR_QML_ROOT), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& match : named.globalMatch(text)) {
            symbols.insert(match.captured(1));
        }
        // A choice between symbols: each of them, the outcomes of its conditions.
        for (const auto& match : chosen.globalMatch(text)) {
            for (const auto& each : quoted.globalMatch(match.captured(1))) {
                symbols.insert(each.captured(1));
            }
        }
    }
    EXPECT_GE(symbols.size(), 8) << "the screens name their symbols through the table";
    for (const QString& symbol : symbols) {
        EXPECT_FALSE(Symbols::icon(symbol).isEmpty()) << symbol.toStdString();
    }
}

} // namespace
} // namespace corvela
