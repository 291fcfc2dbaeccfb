// Each engine library that the program opens on first use, made unloadable in turn (a broken
// copy found first by the loader): a program linked as the application is reaches that
// engine's features, each fails on its own with the loader's message or falls back, and the
// program keeps running. Without the opening before the first call, the engine's stand-in
// ends the program with the loader's message.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

struct Case {
    const char* engine;
    std::string_view sonames; // separated by ':'
    // The probe's lines in order; "{loader}" stands for the loader's message about the
    // broken copy of the engine's first library.
    std::vector<QString> lines;
};

TEST(UnloadableEngines, EachFeatureFailsOnItsOwnAndTheProgramKeepsRunning) {
    const QString httpClient = QStringLiteral("the HTTP client cannot be loaded: {loader}");
    const QString soundServer =
        QStringLiteral("the sound server's client cannot be loaded: {loader}");
    const Case cases[] = {
        // A meeting's recording is not encoded, and the meeting goes on.
        {"ffmpeg",
         PELNOR_FFMPEG_LIBRARY,
         {"live: {loader}", "whole: {loader}", "read: FFmpeg cannot be loaded: {loader}"}},
        {"curl",
         PELNOR_CURL_LIBRARY,
         {"post: " + httpClient, "host: []", "hub url: none", "hub: " + httpClient}},
        {"pulse", PELNOR_PULSE_LIBRARY, {"sources: " + soundServer, "record: " + soundServer}},
        {"secret", PELNOR_SECRET_LIBRARY, {"read: failed", "write: failed", "list: failed"}},
        // The text is still shown, as a plain paragraph.
        {"cmark", PELNOR_CMARK_LIBRARY, {"block: <p># Title **bold**</p>"}},
        {"ical",
         PELNOR_ICAL_LIBRARY,
         {"events: 0",
          "reminders: 日历文件库无法载入 / The calendar file library cannot be loaded: {loader}"}},
        // The text stays as it was written.
        {"opencc", PELNOR_OPENCC_LIBRARY, {"traditional: 会议记录"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.engine);
        const QTemporaryDir broken;
        ASSERT_TRUE(broken.isValid());
        const QStringList sonames =
            QString::fromLatin1(test.sonames.data(), static_cast<qsizetype>(test.sonames.size()))
                .split(u':', Qt::SkipEmptyParts);
        ASSERT_FALSE(sonames.isEmpty());
        for (const QString& soname : sonames) {
            QFile copy(broken.filePath(soname));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write("not a library\n");
        }
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), broken.path());
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(ENGINE_PROBE), {QString::fromLatin1(test.engine)});
        ASSERT_TRUE(probe.waitForFinished(120'000));
        const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();

        const QString loader =
            broken.filePath(sonames.front()) + QStringLiteral(": file too short");
        QStringList expected;
        for (const QString& line : test.lines) {
            expected << QString(line).replace(QStringLiteral("{loader}"), loader);
        }
        expected << QStringLiteral("still running");
        const QStringList printed =
            QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(printed.join(u'\n').toStdString(), expected.join(u'\n').toStdString())
            << errors.toStdString();
    }
}

} // namespace
