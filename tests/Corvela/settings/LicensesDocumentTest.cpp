/*
 * Checks where the licence text is looked up: a copy beside the program wins over the one in the
 * installed data folder, and a fixed message stands in when there is none.
 */
#include "settings/LicensesDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Opening truncates the old file, and the local QFile closes on return, so the text is on disk
// before it is read.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(LicensesDocumentTest, ReadsTheDocumentBesideTheProgramOrInItsDataFolder) {
    QTemporaryDir prefix;
    const QString bin = prefix.path() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    EXPECT_EQ(LicensesDocument::licensesText(bin), QStringLiteral("THIRD_PARTY.md missing"));

    write(prefix.path() + QStringLiteral("/share/pelnor/THIRD_PARTY.md"), "# Installed\n- café\n");
    EXPECT_EQ(LicensesDocument::licensesText(bin), QStringLiteral("# Installed\n- café\n"));

    write(bin + QStringLiteral("/THIRD_PARTY.md"), "# Beside\n");
    EXPECT_EQ(LicensesDocument::licensesText(bin), QStringLiteral("# Beside\n"));

    // Invalid UTF-8 gives the message, even though the installed copy is still there.
    write(bin + QStringLiteral("/THIRD_PARTY.md"), "bad \xff\xfe utf-8");
    EXPECT_EQ(LicensesDocument::licensesText(bin), QStringLiteral("THIRD_PARTY.md missing"));
}

} // namespace
} // namespace corvela
