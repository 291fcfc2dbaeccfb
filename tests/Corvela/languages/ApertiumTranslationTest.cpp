#include "platform/translation/ApertiumTranslation.h"
#include "platform/translation/ApertiumSession.h"

#include "QtPrinters.h"
#include "async/CoreAwait.h"

#include <QCoro/QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(ApertiumTranslation, ReadsModesAndPicksThePairsMode) {
    const auto pairs = ApertiumTranslation::parseModes(
        QStringLiteral("  eng-spa\n  spa-eng\n  spa-eng_US\n  eng-morph\n\nnot a mode line\n"));
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0].source, QStringLiteral("en"));
    EXPECT_EQ(pairs[0].target, QStringLiteral("es"));
    EXPECT_EQ(pairs[2].target, QStringLiteral("en-US"));

    auto mode = [&](std::optional<QString> source, const char* target) {
        return ApertiumTranslation::modeFor(pairs, source, QString::fromUtf8(target));
    };
    EXPECT_EQ(mode(QStringLiteral("en-GB"), "es-MX"), QStringLiteral("eng-spa"));
    EXPECT_EQ(mode(QStringLiteral("es"), "en"), QStringLiteral("spa-eng"));
    EXPECT_EQ(mode(QStringLiteral("es"), "en-US"), QStringLiteral("spa-eng_US"));
    EXPECT_EQ(mode(QStringLiteral("fr"), "es"), QString());
    // Detection needs one source language into the target.
    EXPECT_EQ(mode(std::nullopt, "en"), QStringLiteral("spa-eng"));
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

    auto quoted = QCoro::waitFor(
        translateOnce(apertium.makeSession(QStringLiteral("en"), QStringLiteral("es")),
                      QStringLiteral("house; $(touch /tmp/pelnor-apertium-x) `id` | cat")));
    ASSERT_TRUE(quoted) << quoted.error().toStdString();
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/pelnor-apertium-x")));

    auto missing = QCoro::waitFor(translateOnce(
        apertium.makeSession(QStringLiteral("en"), QStringLiteral("ja")), QStringLiteral("x")));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains(QStringLiteral("no installed Apertium pair")));
}

TEST(ApertiumTranslation, AMissingProgramOffersNothing) {
    ApertiumTranslation missing(QStringLiteral("/nonexistent/apertium"));
    EXPECT_TRUE(QCoro::waitFor(missing.supportedLanguages()).isEmpty());
    EXPECT_EQ(QCoro::waitFor(missing.availability(QStringLiteral("en"), QStringLiteral("es"))),
              OnDeviceTranslation::Availability::Unsupported);
}

} // namespace
} // namespace corvela
