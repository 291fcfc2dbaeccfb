/*
 * Tests Settings, a store of typed values in one JSON file with registered defaults beneath what
 * the user wrote. Several tests change values in an inner scope, let the object go and open the
 * file again, so that the second object can answer only from disk. Others hand it damaged files or
 * a full disk and check that no earlier content is lost and that later changes still get saved.
 * Results are observed through the getters, the change signal, the log and the file itself.
 */
#include "settings/Settings.h"

#include "SmallDisk.h"
#include "TestHome.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;

// Replaces whatever is at the path, then returns it. The check is an EXPECT because gtest's ASSERT
// macros work only in functions that return nothing.
QString writeFile(const QString& folder, const QByteArray& content) {
    const QString path = folder + QStringLiteral("/Pelnor.json");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

TEST(Settings, EveryTypeReadsBackFromTheFileWithItsType) {
    const QString path = test::freshFolder("settings") + QStringLiteral("/Pelnor.json");
    {
        Settings settings(path);
        settings.setValue("engine", QStringLiteral("qwen"));
        settings.setValue("lowPower", true);
        settings.setValue("overlayOpacity", 0.45);
        settings.setValue("apiModels_glm", QStringList{"glm-4", "glm-5"});
        settings.setValue("oneModel", QStringList{"only"});
        settings.setValue("noModels", QStringList{});
        // The length is given because the bytes begin with a zero, which would end a plain C
        // string. The byte 0xff is not valid UTF-8, so the value cannot pass through JSON as
        // ordinary text.
        settings.setValue("kbFolderLinks", QByteArray("\x00\xff[]", 4));
    }
    Settings reopened(path);
    EXPECT_EQ(reopened.string("engine"), "qwen");
    EXPECT_TRUE(reopened.boolean("lowPower"));
    EXPECT_DOUBLE_EQ(reopened.number("overlayOpacity"), 0.45);
    EXPECT_EQ(reopened.strings("apiModels_glm"), (QStringList{"glm-4", "glm-5"}));
    EXPECT_EQ(reopened.strings("oneModel"), QStringList{"only"});
    // An empty list is a stored value in its own right: the fallback on the next line must not
    // replace it.
    EXPECT_TRUE(reopened.isStored("noModels"));
    EXPECT_TRUE(reopened.strings("noModels", {"fallback"}).isEmpty());
    EXPECT_EQ(reopened.bytes("kbFolderLinks"), QByteArray("\x00\xff[]", 4));
    // A switch is not a text, and a text is not a list.
    EXPECT_EQ(reopened.text("lowPower"), std::nullopt);
    // No default is registered for this key, so the type mismatch yields the caller's fallback.
    EXPECT_EQ(reopened.strings("engine", {"x"}), QStringList{"x"});
}

TEST(Settings, RegisteredDefaultsAnswerUntilTheUserWritesAndComeBackWhenRemoved) {
    Settings settings(test::freshFolder("settings") + QStringLiteral("/Pelnor.json"));
    settings.registerDefaults({{"audioSource", QStringLiteral("mic")}, {"dockHeight", 360.0}});
    EXPECT_EQ(settings.string("audioSource"), "mic");
    EXPECT_FALSE(settings.isStored("audioSource"));
    // A default shows up in allValues() but not in storedValues(), which holds what was written.
    EXPECT_FALSE(settings.storedValues().contains("audioSource"));
    EXPECT_EQ(settings.allValues().value("audioSource"), QStringLiteral("mic"));

    settings.setValue("audioSource", QStringLiteral("both"));
    EXPECT_EQ(settings.string("audioSource"), "both");
    EXPECT_EQ(settings.storedValues().value("audioSource"), QStringLiteral("both"));
    EXPECT_EQ(settings.allValues().value("audioSource"), QStringLiteral("both"));

    settings.remove("audioSource");
    EXPECT_EQ(settings.string("audioSource"), "mic");
    EXPECT_DOUBLE_EQ(settings.number("dockHeight"), 360.0);
    // The caller's fallback answers here because the key is neither stored nor registered.
    EXPECT_EQ(settings.string("unknown", "fallback"), "fallback");
}

TEST(Settings, AStoredValueOfTheWrongTypeReadsTheDefaultAndStaysInTheFile) {
    const QString path = writeFile(test::freshFolder("settings"),
                                   R"({"lowPower": "yes", "overlayOpacity": [1, 2],
                                       "engine": 7, "apiModels_kimi": ["a", 3]})");
    {
        Settings settings(path);
        settings.registerDefaults({{"lowPower", false},
                                   {"overlayOpacity", 0.6},
                                   {"engine", QStringLiteral("apple")},
                                   {"apiModels_kimi", QStringList{}}});
        // The caller passes true and still gets false: for a mistyped value the registered default
        // comes before the caller's fallback.
        EXPECT_FALSE(settings.boolean("lowPower", true));
        EXPECT_DOUBLE_EQ(settings.number("overlayOpacity"), 0.6);
        EXPECT_EQ(settings.string("engine"), "apple");
        // One number among the texts spoils the whole list; the result is the registered empty
        // list, neither {"a"} nor {"x"}.
        EXPECT_TRUE(settings.strings("apiModels_kimi", {"x"}).isEmpty());
        // Changing another key causes a save, which has to carry the mistyped values along
        // unchanged.
        settings.setValue("userName", QStringLiteral("Wei"));
    }
    Settings reopened(path);
    // value() returns what is stored without checking its type, so the original text and number
    // can be seen.
    EXPECT_EQ(reopened.value("lowPower"), QStringLiteral("yes"));
    EXPECT_EQ(reopened.value("engine").toInt(), 7);
    EXPECT_EQ(reopened.string("userName"), "Wei");
}

TEST(Settings, AnUnreadableFileIsKeptAsideAndTheSettingsStartFromDefaults) {
    // Valid JSON cut off in the middle of a key, as after an interrupted write.
    const QByteArray damaged = "{\"engine\": \"qwen\", \"lowPo";
    const QString path = writeFile(test::freshFolder("settings"), damaged);
    {
        Settings settings(path);
        settings.registerDefaults({{"engine", QStringLiteral("apple")}});
        EXPECT_EQ(settings.string("engine"), "apple");
        // This save goes to the original path, so the damaged content must have been put aside
        // before.
        settings.setValue("engine", QStringLiteral("basic"));
    }
    QFile aside(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
    EXPECT_EQ(Settings(path).string("engine"), "basic");
    EXPECT_TRUE(test::loggedText().contains("[app] settings file unreadable"));
}

// Damaged again and again, in every way: each damaged version is kept, none replaced.
TEST(Settings, EveryDamagedVersionIsKeptAsideUnderANameOfItsOwn) {
    // The cases are cut-off JSON, raw bytes, valid JSON that is not an object, and plain text. The
    // raw bytes need their length because they start with a zero.
    const QList<QByteArray> damages{"{\"engine\": \"qwen\", \"lowPo", QByteArray("\x00\xff\x13", 3),
                                    "[1, 2, 3]", "not json at all"};
    const QString path = test::freshFolder("settings") + QStringLiteral("/Pelnor.json");
    for (const QByteArray& damage : damages) {
        // Overwrites the good file that the previous round saved, so each round opens a freshly
        // damaged one.
        writeFile(QFileInfo(path).absolutePath(), damage);
        Settings settings(path);
        settings.setValue("engine", QStringLiteral("basic"));
    }
    // The first copy has no number and counting starts at 2, so four damaged versions end with -4.
    const QStringList asides{path + ".unreadable", path + ".unreadable-2", path + ".unreadable-3",
                             path + ".unreadable-4"};
    for (qsizetype i = 0; i < damages.size(); ++i) {
        QFile aside(asides[i]);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << asides[i].toStdString();
        EXPECT_EQ(aside.readAll(), damages[i]) << asides[i].toStdString();
    }
    // Opening the path once more would put a fifth copy aside if the last save were damaged; the
    // check below rules that out.
    EXPECT_EQ(Settings(path).string("engine"), "basic") << "the file written last is whole";
    EXPECT_FALSE(QFileInfo::exists(path + ".unreadable-5"));
}

TEST(Settings, EveryWriteAndRemovalIsSignalled) {
    Settings settings(test::freshFolder("settings") + QStringLiteral("/Pelnor.json"));
    // Has to be connected before the first write, or that signal is missed.
    QSignalSpy spy(&settings, &Settings::changed);
    settings.setValue("apiModel", QStringLiteral("gpt-5.5"));
    settings.remove("apiModel");
    settings.remove("apiModel"); // nothing stored any more: no change
    // An ASSERT, because the lines below index into the recorded signals.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "apiModel");
    EXPECT_EQ(spy.at(1).at(0).toString(), "apiModel");
}

// The settings file as it is on disk, parsed; an empty object when it is not a whole one.
QJsonObject onDisk(const QString& path) {
    // Reads the file directly: a Settings object would answer from memory and hide that a save had
    // failed.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The settings' folder on a small real file system that fills up: with no room at all, and
// with room for a small file but not for the settings, which then fail part way.
TEST(Settings, AChangeThatADiskRefusesStaysInForceAndIsSavedOnceThereIsRoom) {
    for (const std::size_t room : {std::size_t{0}, std::size_t{8192}}) {
        SCOPED_TRACE(room);
        const QString folder = test::freshFolder("full-disk");
        // Declared before the settings, so it outlives them in each round.
        test::SmallDisk disk(folder, 256 * 1024);
        if (!disk.mounted()) {
            GTEST_SKIP() << "no file system of our own can be mounted here: "
                         << disk.error().toStdString();
        }
        const QString path = folder + QStringLiteral("/Pelnor.json");
        Settings settings(path, 20ms);
        // Larger than the room left.
        settings.setValue("glossary", QString(16 * 1024, u'g'));
        settings.setValue("userName", QStringLiteral("Wei"));
        // Puts a complete version on disk while there is room; the checks after the failure look
        // for exactly this one.
        ASSERT_TRUE(settings.sync());
        const QString failure = QStringLiteral("[app] the settings could not be saved (No space "
                                               "left on device); they are kept and saved again "
                                               "once there is room");
        // The log still holds the messages of the previous round, so counts are taken relative to
        // this one.
        const qsizetype failuresBefore = test::loggedText().count(failure);
        const auto failuresLogged = [&] {
            return test::loggedText().count(failure) - failuresBefore;
        };
        ASSERT_GT(disk.fill(), 0u);
        disk.leave(room);

        settings.setValue("userName", QStringLiteral("Fully"));
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return failuresLogged() > 0; }))
            << test::loggedText().toStdString();
        settings.setValue("lowPower", true);
        // An explicit save reports the failure to its caller, while the getters below still return
        // the new values.
        EXPECT_FALSE(settings.sync());
        EXPECT_EQ(settings.string("userName"), "Fully");
        EXPECT_TRUE(settings.boolean("lowPower"));
        const QJsonObject kept = onDisk(path);
        // The old version is still whole, so a failed save must not have written over the file in
        // place.
        EXPECT_EQ(kept.value("userName").toString(), "Wei") << "the previous version, whole";
        EXPECT_EQ(kept.value("glossary").toString().size(), 16 * 1024);
        EXPECT_TRUE(QDir(folder).entryList({"Pelnor.json.*"}, QDir::Files | QDir::Hidden).isEmpty())
            << "no part-written copy is left taking the room";

        // Counted before room is made, since the retry may come at any moment after that.
        const qsizetype savedBefore =
            test::loggedText().count("[app] the settings kept after a failed save are saved");
        disk.free();
        ASSERT_TRUE(pelnor::test::waitUntil([&] {
            return onDisk(path).value("userName").toString() == "Fully";
        })) << "written by the retry, unasked";
        // This switch was changed after the first failure, so the retry saves the current values
        // and not those of the failed attempt.
        EXPECT_TRUE(onDisk(path).value("lowPower").toBool());
        // The later attempts failed as well, yet the failure is logged once until a save succeeds.
        EXPECT_EQ(failuresLogged(), 1) << test::loggedText().toStdString();
        EXPECT_EQ(test::loggedText().count("[app] the settings kept after a failed save are saved"),
                  savedBefore + 1);
    }
}

} // namespace
} // namespace corvela
