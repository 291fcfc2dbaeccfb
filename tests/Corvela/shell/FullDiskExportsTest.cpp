// What leaves the program as a file, written on a full disk: every write is said to have
// failed, with the disk's reason, and nothing is left that could pass for a good export; a
// file the user chose to replace stays as it was.
#include "platform/desktop/FakeUrlOpener.h"
#include "platform/reminders/IcsReminderStore.h"
#include "records/ExportFolder.h"
#include "records/Exporter.h"
#include "records/MeetingPackage.h"
#include "records/ZipFolder.h"
#include "records/screens/RecordExport.h"
#include "shell/Diagnostics.h"

#include "FakeClock.h"
#include "QtTestFiles.h"
#include "SmallDisk.h"
#include "TestHome.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <map>

namespace corvela {
namespace {

using pelnor::test::readBytes;
using pelnor::test::writeBytes;
using test::SmallDisk;

// Every file and folder under `folder` but the disk's own filler, with the bytes of each file.
std::map<QString, QByteArray> entriesUnder(const QString& folder) {
    std::map<QString, QByteArray> found;
    for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (it.fileName() != QLatin1String(".filler")) {
            found.emplace(path, it.fileInfo().isDir() ? QByteArray("(folder)") : readBytes(path));
        }
    }
    return found;
}

// Points the temporary directory, where exports are made, at `folder` while it lives.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const QString& folder) : before_(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryDirectory() { qputenv("TMPDIR", before_); }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

private:
    QByteArray before_;
};

TranscriptRecord longRecord() {
    TranscriptRecord record;
    record.title = QStringLiteral("Weekly");
    record.project = QStringLiteral("Weekly");
    record.start = QDateTime(QDate(2026, 5, 4), QTime(9, 30));
    record.end = record.start.addSecs(3600);
    for (int i = 0; i < 400; ++i) {
        record.lines.push_back({.t = i + 1.0, .text = QString(500, QChar(u'a' + i % 26))});
    }
    return record;
}

// Far more than the room the disk leaves, so that a write stops part-way.
const QByteArray kLarge(300 * 1024, 'x');
constexpr std::size_t kRoom = 64 * 1024;

TEST(FullDiskExports, AnExportTheDiskCannotHoldFailsAndLeavesNothingBehind) {
    // Each writes its export onto the disk at `disk`, its sources in `elsewhere`, and gives
    // the path written or the error reported.
    using Write = std::function<std::expected<QString, QString>(const QString& disk,
                                                                const QString& elsewhere)>;
    const struct Case {
        const char* name;
        Write write;
        QString earlier;          // a file at the export's place before, relative to the disk
        std::size_t room = kRoom; // what the disk has left for it
    } cases[] = {
        {"a record exported as Markdown",
         [](const QString& disk, const QString&) {
             const TemporaryDirectory temporary(disk);
             return Exporter::write(longRecord(), ExportFormat::markdown, QStringLiteral("en"));
         },
         {}},
        {"a record saved to the folder the user chose, over an earlier file",
         [](const QString& disk, const QString& elsewhere) -> std::expected<QString, QString> {
             writeBytes(elsewhere + "/Weekly.md", kLarge);
             const auto saved =
                 RecordExport::saveCopy(elsewhere + "/Weekly.md", disk + "/chosen/Weekly.md");
             if (!saved) {
                 return std::unexpected(saved.error().text());
             }
             return disk + "/chosen/Weekly.md";
         },
         QStringLiteral("chosen/Weekly.md")},
        {"a small record saved to the folder the user chose, with less room than it takes",
         [](const QString& disk, const QString& elsewhere) -> std::expected<QString, QString> {
             // Smaller than a file's buffer: the disk's refusal comes as the copy is put in place.
             writeBytes(elsewhere + "/Short.md", QByteArray(12 * 1024, 'x'));
             QDir().mkpath(disk + "/chosen");
             const auto saved =
                 RecordExport::saveCopy(elsewhere + "/Short.md", disk + "/chosen/Short.md");
             if (!saved) {
                 return std::unexpected(saved.error().text());
             }
             return disk + "/chosen/Short.md";
         },
         {},
         4 * 1024},
        {"a project archive",
         [](const QString& disk, const QString& elsewhere) {
             writeBytes(elsewhere + "/Weekly/Plan.md", kLarge);
             const TemporaryDirectory temporary(disk);
             return zipFolder(elsewhere + "/Weekly", QStringLiteral("Weekly"),
                              QDateTime::currentDateTime());
         },
         {}},
        {"the diagnostics export",
         [](const QString& disk, const QString& elsewhere) {
             // The working copy of the log fits; the archive of it does not.
             writeBytes(elsewhere + "/logs/native.log", QByteArray(40 * 1024, 'l'));
             const TemporaryDirectory temporary(disk);
             const Diagnostics diagnostics(elsewhere + "/logs",
                                           std::make_shared<pelnor::test::FakeClock>());
             return diagnostics.exportArchive(QStringLiteral("summary"));
         },
         {}},
        {"the diagnostics export, its log larger than the room left",
         [](const QString& disk, const QString& elsewhere) {
             // The copy of the log stops part-way: an archive of the summary alone would pass
             // for a whole one.
             writeBytes(elsewhere + "/logs/native.log", QByteArray(150 * 1024, 'l'));
             const TemporaryDirectory temporary(disk);
             const Diagnostics diagnostics(elsewhere + "/logs",
                                           std::make_shared<pelnor::test::FakeClock>());
             return diagnostics.exportArchive(QStringLiteral("summary"));
         },
         {}},
        {"a meeting package",
         [](const QString& disk, const QString& elsewhere) -> std::expected<QString, QString> {
             writeBytes(elsewhere + "/recording.m4a", kLarge);
             auto packed = MeetingPackage::pack(
                 QStringLiteral("Weekly"), {{QStringLiteral("Weekly.md"), "# Weekly\n"}},
                 elsewhere + "/recording.m4a", disk + "/share", QDateTime::currentDateTime());
             if (!packed) {
                 return std::unexpected(packed.error().message());
             }
             return *packed;
         },
         {}},
        {"reminders for the calendar",
         [](const QString& disk, const QString&) -> std::expected<QString, QString> {
             const TemporaryDirectory temporary(disk);
             auto opener = std::make_shared<FakeUrlOpener>();
             opener->setHandlers({QStringLiteral("text/calendar")});
             IcsReminderStore store(opener, &ExportFolder::create,
                                    std::make_shared<pelnor::test::FakeClock>());
             if (auto saved = store.save(QStringLiteral("Send the plan"), QString(kLarge));
                 !saved) {
                 return std::unexpected(saved.error());
             }
             if (auto committed = store.commit(); !committed) {
                 return std::unexpected(committed.error());
             }
             return opener->opened().value(0).toLocalFile();
         },
         {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString elsewhere = test::freshFolder("sources");
        const QString at = test::freshFolder("disk");
        SmallDisk disk(at, 512 * 1024);
        if (!disk.mounted()) {
            GTEST_SKIP() << "no file system of our own can be mounted here: "
                         << disk.error().toStdString();
        }
        if (!row.earlier.isEmpty()) {
            writeBytes(at + u'/' + row.earlier, "the earlier file");
        }
        // It fits where there is room.
        const auto whole = row.write(at, elsewhere);
        ASSERT_TRUE(whole) << whole.error().toStdString();
        ASSERT_TRUE(QFileInfo(*whole).isFile());
        ASSERT_TRUE(QFile::remove(*whole));
        if (!row.earlier.isEmpty()) {
            writeBytes(at + u'/' + row.earlier, "the earlier file");
        }
        const auto before = entriesUnder(at);

        ASSERT_GT(disk.fill(), 0u);
        disk.leave(row.room);
        const auto written = row.write(at, elsewhere);
        ASSERT_FALSE(written) << "reported as written: " << written->toStdString();
        EXPECT_TRUE(written.error().contains(QLatin1String("No space left on device")))
            << written.error().toStdString();
        const auto after = entriesUnder(at);
        for (const auto& [path, bytes] : after) {
            EXPECT_TRUE(before.contains(path)) << "left behind: " << path.toStdString();
        }
        for (const auto& [path, bytes] : before) {
            EXPECT_EQ(after.contains(path) ? after.at(path) : "(gone)", bytes)
                << path.toStdString();
        }
    }
}

} // namespace
} // namespace corvela
