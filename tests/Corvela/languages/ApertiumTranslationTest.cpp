/*
 * Tests on-device translation through the Apertium program, from reading its list of modes to
 * running real pipelines. Most tests need the installed English-Spanish pair. A session is
 * prepared first, which starts a pipeline, and then sends its lines through it; the tests stop or
 * kill that process group to see a line fail and the next one start a new pipeline. QCoro::waitFor
 * turns the asynchronous calls into blocking ones while Qt's events go on being handled.
 */
#include "platform/translation/ApertiumTranslation.h"
#include "platform/translation/ApertiumSession.h"

#include "QtPrinters.h"
#include "WaitUntil.h"
#include "async/CoreAwait.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace corvela {
namespace {

TEST(ApertiumTranslation, ReadsModesAndPicksThePairsMode) {
    // Just lines that name two languages become pairs: eng-morph, the empty line and the prose are
    // left out, so 3 of the lines remain. Three-letter codes turn into two-letter ones, and the
    // underscore before a region into a hyphen.
    const auto pairs = ApertiumTranslation::parseModes(
        QStringLiteral("  eng-spa\n  spa-eng\n  spa-eng_US\n  eng-morph\n\nnot a mode line\n"));
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0].source, QStringLiteral("en"));
    EXPECT_EQ(pairs[0].target, QStringLiteral("es"));
    EXPECT_EQ(pairs[2].target, QStringLiteral("en-US"));

    auto mode = [&](std::optional<QString> source, const char* target) {
        return ApertiumTranslation::modeFor(pairs, source, QString::fromUtf8(target));
    };
    // A region that has its own mode gets it, as en-US does; otherwise the language alone decides,
    // so en-GB to es-MX falls back to eng-spa. No match gives an empty name.
    EXPECT_EQ(mode(QStringLiteral("en-GB"), "es-MX"), QStringLiteral("eng-spa"));
    EXPECT_EQ(mode(QStringLiteral("es"), "en"), QStringLiteral("spa-eng"));
    EXPECT_EQ(mode(QStringLiteral("es"), "en-US"), QStringLiteral("spa-eng_US"));
    EXPECT_EQ(mode(QStringLiteral("fr"), "es"), QString());
    // Detection needs one source language into the target.
    EXPECT_EQ(mode(std::nullopt, "en"), QStringLiteral("spa-eng"));
    // With French added, two source languages lead into English and the choice would be a guess,
    // so the name stays empty. Above, two modes led there too, but both from Spanish.
    auto more = pairs;
    more.append({QStringLiteral("fra-eng"), QStringLiteral("fr"), QStringLiteral("en")});
    EXPECT_EQ(ApertiumTranslation::modeFor(more, std::nullopt, QStringLiteral("en")), QString());
}

QCoro::Task<std::expected<QString, QString>>
translateOnce(std::shared_ptr<OnDeviceTranslationSession> session, QString text) {
    auto prepared = co_await session->prepare();
    if (!prepared) {
        co_return std::unexpected(prepared.error());
    }
    co_return co_await awaitCore(session->translate(text));
}

// The installed English-Spanish pair of the build root translates for real, and a caption
// full of shell syntax reaches it as text only.
TEST(ApertiumTranslation, TranslatesWithTheInstalledPair) {
    ApertiumTranslation apertium;
    EXPECT_EQ(QCoro::waitFor(apertium.availability(QStringLiteral("en"), QStringLiteral("es"))),
              OnDeviceTranslation::Availability::Installed);
    EXPECT_EQ(QCoro::waitFor(apertium.availability(QStringLiteral("en"), QStringLiteral("ja"))),
              OnDeviceTranslation::Availability::Unsupported);
    const QStringList languages = QCoro::waitFor(apertium.supportedLanguages());
    EXPECT_TRUE(languages.contains(QStringLiteral("en")) &&
                languages.contains(QStringLiteral("es")))
        << languages.join(u',').toStdString();

    auto result = QCoro::waitFor(
        translateOnce(apertium.makeSession(QStringLiteral("en"), QStringLiteral("es")),
                      QStringLiteral("The house is big.")));
    ASSERT_TRUE(result) << result.error().toStdString();
    EXPECT_TRUE(result->contains(QStringLiteral("casa"), Qt::CaseInsensitive))
        << result->toStdString();

    // The command would create the file if a shell ever ran the caption. Its absence is the proof,
    // so the name must not be used by anything else on the machine.
    auto quoted = QCoro::waitFor(
        translateOnce(apertium.makeSession(QStringLiteral("en"), QStringLiteral("es")),
                      QStringLiteral("house; $(touch /tmp/pelnor-apertium-x) `id` | cat")));
    ASSERT_TRUE(quoted) << quoted.error().toStdString();
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/pelnor-apertium-x")));

    // A session can be made even for a pair that is not installed; the error comes out when it is
    // used.
    auto missing = QCoro::waitFor(translateOnce(
        apertium.makeSession(QStringLiteral("en"), QStringLiteral("ja")), QStringLiteral("x")));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains(QStringLiteral("no installed Apertium pair")));
}

std::expected<QString, QString> translated(ApertiumSession& session, const QString& text) {
    return QCoro::waitFor(awaitCore(session.translate(text)));
}

// The pipeline leads a process group of its own once it has started.
bool inItsOwnGroup(qint64 pipeline) {
    return pelnor::test::waitUntil(
        [&] { return ::getpgid(static_cast<pid_t>(pipeline)) == static_cast<pid_t>(pipeline); });
}

// Every line of a session goes through one pipeline; one that died is started again.
TEST(ApertiumTranslation, ASessionKeepsOnePipelineForItsLines) {
    ApertiumSession session(QStringLiteral("apertium"), QStringLiteral("en"), QStringLiteral("es"));
    ASSERT_TRUE(QCoro::waitFor(session.prepare()));
    const qint64 pipeline = session.processId();
    ASSERT_GT(pipeline, 0);
    struct Line {
        const char* text;
        const char* expected;
    } lines[] = {
        {"The house is big.", "La casa es grande."},
        // Characters the stream format reserves reach the pipeline as text.
        {"I have a [red] car, 5$ ^x$ <b> {c} @d / e.", "[rojo]"},
        {"Two\nlines.", "\n"},
        {"  ", "  "},
    };
    for (const auto& line : lines) {
        auto answer = translated(session, QString::fromUtf8(line.text));
        ASSERT_TRUE(answer) << line.text << ": " << answer.error().toStdString();
        // Each answer needs to hold just a part of the expected text. The backslashes that escape
        // reserved characters and the zero character between lines belong to the exchange with the
        // pipeline and must not reach the caption.
        EXPECT_TRUE(answer->contains(QString::fromUtf8(line.expected))) << answer->toStdString();
        EXPECT_FALSE(answer->contains(u'\\') || answer->contains(QChar(u'\0')))
            << answer->toStdString();
        EXPECT_EQ(session.processId(), pipeline);
    }
    // A pronoun the pair drops leaves its blank behind: the line starts with no blank and
    // holds no two in a row.
    auto dropped = translated(session, QStringLiteral("he looks like the road, we review it."));
    ASSERT_TRUE(dropped) << dropped.error().toStdString();
    EXPECT_TRUE(dropped->startsWith(QStringLiteral("Parece"))) << dropped->toStdString();
    EXPECT_FALSE(dropped->contains(QStringLiteral("  "))) << dropped->toStdString();
    ASSERT_TRUE(inItsOwnGroup(pipeline));
    ::kill(static_cast<pid_t>(-pipeline), SIGKILL);
    // The session learns of the death through events, so the test waits until it reports no
    // process. A line sent earlier could still go into the dead pipeline and fail.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return session.processId() == 0; }));
    auto again = translated(session, QStringLiteral("The dog is small."));
    ASSERT_TRUE(again) << again.error().toStdString();
    EXPECT_TRUE(again->contains(QStringLiteral("perro"))) << again->toStdString();
    EXPECT_NE(session.processId(), pipeline);
}

// What the translator's time-out does to a hung pipeline: cancel() ends the line and every
// process of the pipeline, and the next line starts a new one.
TEST(ApertiumTranslation, AHungPipelineIsKilledOnCancelAndStartedAgain) {
    ApertiumSession session(QStringLiteral("apertium"), QStringLiteral("en"), QStringLiteral("es"));
    ASSERT_TRUE(QCoro::waitFor(session.prepare()));
    const qint64 pipeline = session.processId();
    ASSERT_GT(pipeline, 0);
    ASSERT_TRUE(inItsOwnGroup(pipeline));
    ::kill(static_cast<pid_t>(-pipeline), SIGSTOP);
    // The stopped processes cannot answer, so the line is certain to be pending when cancel()
    // comes. cancel() settles it before returning, without waiting for the processes to end.
    auto hung = session.translate(QStringLiteral("The house is big."));
    EXPECT_FALSE(hung.ready());
    session.cancel();
    ASSERT_TRUE(hung.ready());
    EXPECT_EQ(hung.get().error(), QStringLiteral("apertium stopped"));
    // Signal 0 delivers nothing and just asks whether the process exists. It still succeeds for a
    // dead child that has not been waited for, so this also shows that the session collects it.
    EXPECT_TRUE(
        pelnor::test::waitUntil([&] { return ::kill(static_cast<pid_t>(pipeline), 0) != 0; }));
    auto next = translated(session, QStringLiteral("The dog is small."));
    ASSERT_TRUE(next) << next.error().toStdString();
    EXPECT_TRUE(next->contains(QStringLiteral("perro"))) << next->toStdString();
    EXPECT_NE(session.processId(), pipeline);
}

// A pipeline that dies with a line in it fails that line; the next line starts a new one.
TEST(ApertiumTranslation, APipelineThatDiesFailsItsLine) {
    ApertiumSession session(QStringLiteral("apertium"), QStringLiteral("en"), QStringLiteral("es"));
    ASSERT_TRUE(QCoro::waitFor(session.prepare()));
    const qint64 pipeline = session.processId();
    ASSERT_GT(pipeline, 0);
    ASSERT_TRUE(inItsOwnGroup(pipeline));
    ::kill(static_cast<pid_t>(-pipeline), SIGSTOP);
    // The pipeline is stopped before the line is sent; otherwise it might answer before the kill,
    // and no line would be lost.
    auto lost = session.translate(QStringLiteral("The house is big."));
    ::kill(static_cast<pid_t>(-pipeline), SIGKILL);
    auto failed = QCoro::waitFor(awaitCore(lost));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), QStringLiteral("apertium stopped"));
    auto next = translated(session, QStringLiteral("The dog is small."));
    ASSERT_TRUE(next) << next.error().toStdString();
    EXPECT_TRUE(next->contains(QStringLiteral("perro"))) << next->toStdString();
}

// A pipeline that exits with an error fails its line with what it said.
TEST(ApertiumTranslation, AFailingPipelineFailsItsLineWithItsError) {
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("modes")));
    QFile mode(data.filePath(QStringLiteral("modes/eng-spa.mode")));
    ASSERT_TRUE(mode.open(QIODevice::WriteOnly));
    mode.write("cat\n"); // made "cat -z", which cat refuses
    mode.close();
    // The pipeline inherits the variable from this process and finds the broken mode in place of
    // the installed one. It stays set until the translation is done, so that a restart would read
    // the same mode.
    qputenv("APERTIUM_DATADIR", data.path().toLocal8Bit());
    ApertiumSession session(QStringLiteral("apertium"), QStringLiteral("en"), QStringLiteral("es"));
    const bool prepared = QCoro::waitFor(session.prepare()).has_value();
    auto failed = translated(session, QStringLiteral("The house."));
    // The variable is removed before the first ASSERT on the results, since a failing one leaves
    // the test and later tests would meet the broken mode.
    qunsetenv("APERTIUM_DATADIR");
    ASSERT_TRUE(prepared);
    ASSERT_FALSE(failed);
    // The message carries the exit code, 1, and then what the program wrote to its error output.
    EXPECT_TRUE(failed.error().startsWith(QStringLiteral("apertium failed (1): cat: ")))
        << failed.error().toStdString();
}

// A program that cannot be started is no error to the caller: the list of languages is empty and
// the pair unsupported, the same answer as for a pair that is not there.
TEST(ApertiumTranslation, AMissingProgramOffersNothing) {
    ApertiumTranslation missing(QStringLiteral("/nonexistent/apertium"));
    EXPECT_TRUE(QCoro::waitFor(missing.supportedLanguages()).isEmpty());
    EXPECT_EQ(QCoro::waitFor(missing.availability(QStringLiteral("en"), QStringLiteral("es"))),
              OnDeviceTranslation::Availability::Unsupported);
}

} // namespace
} // namespace corvela
