/*
 * Checks the list model of AI services: its rows follow the order AiProvider gives, a language
 * change renames them in place, and setting an equal list again sends no model signal.
 */
#include "settings/screens/ProviderRows.h"

#include "languages/L10n.h"
#include "settings/Settings.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(ProviderRowsTest, TheOfferedServicesInTableOrderNamedInTheInterfaceLanguage) {
    L10n::setLang(QStringLiteral("en"));
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.ini")));
    ProviderRows rows;
    // Attached before the first fill so that it watches that too; in Fatal mode a broken model
    // rule aborts the program.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    rows.setProviders(AiProvider::offeredServices(settings));

    const auto column = [&rows](int role) {
        QStringList values;
        for (int row = 0; row < rows.rowCount(); ++row) {
            values << rows.data(rows.index(row), role).toString();
        }
        return values;
    };
    QStringList ids;
    for (const AiProvider& each : AiProvider::offeredServices(settings)) {
        ids << each.id;
    }
    EXPECT_EQ(column(ProviderRows::IdRole), ids);
    EXPECT_FALSE(ids.contains("apple")) << "the sheet offers services only";
    const int local = static_cast<int>(ids.indexOf("local"));
    // indexOf gives -1 for a missing id, which must stop here before it is used as a row.
    ASSERT_GE(local, 0);
    EXPECT_EQ(column(ProviderRows::NameRole).at(local), "Local (LM Studio, Ollama)");
    EXPECT_FALSE(rows.data(rows.index(local), ProviderRows::NeedsKeyRole).toBool());
    EXPECT_TRUE(rows.data(rows.index(0), ProviderRows::NeedsKeyRole).toBool());

    // The spies start after the first fill, so the one dataChanged counted below comes from
    // retranslate alone.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    L10n::setLang(QStringLiteral("zh"));
    rows.retranslate();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(column(ProviderRows::NameRole).at(local), "本地");
    // The same list again announces nothing.
    rows.setProviders(AiProvider::offeredServices(settings));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    // The language is set through a static call and would outlast this test.
    L10n::setLang(QStringLiteral("en"));
}

} // namespace
} // namespace corvela
