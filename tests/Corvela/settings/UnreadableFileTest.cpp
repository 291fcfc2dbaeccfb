#include "settings/UnreadableFile.h"

#include "SmallDisk.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <set>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace corvela {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Another copy of the program keeps its damaged versions of the same file at the same moment,
// taking the same names: every version of each is kept under a name of its own, none replaces
// another, and none is left in place because the name it was to take was taken meanwhile.
TEST(UnreadableFile, CopiesKeptAtTheSameMomentAreAllKeptUnderNamesOfTheirOwn) {
    const QString folder = test::freshFolder("unreadable");
    const QString path = folder + QStringLiteral("/Pelnor.json");
    constexpr int kOwn = 300;
    constexpr int kOther = 300;
    std::atomic<bool> go{false};
    // The other copy takes each next free name in one step, as a copy kept with O_EXCL is.
    std::thread other([&] {
        while (!go) {
            std::this_thread::yield();
        }
        for (int n = 1, taken = 0; taken < kOther; ++n) {
            const QString name = path + (n == 1 ? QStringLiteral(".unreadable")
                                                : QStringLiteral(".unreadable-%1").arg(n));
            const int fd = ::open(QFile::encodeName(name).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                (void)::write(fd, "other", 5);
                ::close(fd);
                ++taken;
            }
        }
    });
    go = true;
    int leftInPlace = 0;
    std::set<QByteArray> kept;
    for (int i = 0; i < kOwn; ++i) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(i));
        file.close();
        if (const auto aside = UnreadableFile::setAside(path)) {
            kept.insert(readAll(*aside));
        } else {
            ++leftInPlace;
            QFile::remove(path);
        }
    }
    other.join();
    EXPECT_EQ(leftInPlace, 0) << "given up on because a name was taken meanwhile";
    EXPECT_EQ(kept.size(), std::size_t(kOwn));
    for (const QString& name : QDir(folder).entryList({QStringLiteral("Pelnor.json.*")})) {
        const QByteArray bytes = readAll(folder + u'/' + name);
        EXPECT_TRUE(bytes == "other" || kept.erase(bytes) == 1)
            << name.toStdString() << " holds " << bytes.toStdString();
    }
    EXPECT_TRUE(kept.empty()) << "a kept copy was replaced";
}

// A name taken by a link, even one that leads nowhere, is not free; a missing file has nothing
// to keep.
TEST(UnreadableFile, ANameTakenByALinkIsPassedOverAndAMissingFileIsLeft) {
    const QString folder = test::freshFolder("unreadable");
    const QString path = folder + QStringLiteral("/speakers.json");
    EXPECT_EQ(UnreadableFile::setAside(path), std::nullopt);

    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/nowhere"), path + ".unreadable"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[\"Ann\"");
    file.close();
    EXPECT_EQ(UnreadableFile::setAside(path), path + ".unreadable-2");
    EXPECT_EQ(readAll(path + ".unreadable-2"), "[\"Ann\"");
    EXPECT_TRUE(QFileInfo(path + ".unreadable").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Before a stored file is written again: what is kept aside, what is left, and when the write
// must not go ahead.
TEST(UnreadableFile, AFileThatDoesNotDecodeIsKeptBeforeItIsWrittenAgain) {
    const struct Case {
        const char* name;
        std::optional<QByteArray> bytes; // none: no file
        bool readOnly;
        bool writable;
        bool kept;
    } cases[] = {
        {"no file", std::nullopt, false, true, false},
        {"empty", QByteArray(), false, true, false},
        {"decodes", QByteArray("[\"Ann\"]"), false, true, false},
        {"does not decode", QByteArray("[\"Ann\", 7"), false, true, true},
        {"does not decode on a disk that refuses changes", QByteArray("[\"Ann\", 7"), true, false,
         false},
    };
    const auto decodes = [](const QByteArray& bytes) { return bytes.endsWith(']'); };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString folder = test::freshFolder("keep");
        test::SmallDisk disk(folder, 64 * 1024);
        if (!disk.mounted()) {
            GTEST_SKIP() << "no file system of our own can be mounted here: "
                         << disk.error().toStdString();
        }
        const QString path = folder + QStringLiteral("/speakers.json");
        if (row.bytes) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*row.bytes);
        }
        ASSERT_TRUE(!row.readOnly || disk.makeReadOnly());
        QStringList keptAs;
        EXPECT_EQ(UnreadableFile::keepBeforeWriting(path, decodes,
                                                    [&](const QString& aside) { keptAs << aside; }),
                  row.writable);
        EXPECT_EQ(keptAs, row.kept ? QStringList{path + ".unreadable"} : QStringList{});
        if (row.kept) {
            EXPECT_EQ(readAll(path + ".unreadable"), *row.bytes);
            EXPECT_FALSE(QFileInfo::exists(path));
        } else if (row.bytes) {
            EXPECT_EQ(readAll(path), *row.bytes) << "left as it was";
        }
    }
}

} // namespace
} // namespace corvela
