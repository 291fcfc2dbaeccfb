/*
 * Asks the language sources what the speech and translation engines offer, using a temporary model
 * folder so that the classic recognizer's list is known exactly, and then checks that absent
 * engines give empty lists.
 */
#include "platform/locales/SystemLanguageSources.h"

#include "QtPrinters.h"
#include "platform/translation/ApertiumTranslation.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(SystemLanguageSources, ListsWhatTheEnginesOfThisMachineOffer) {
    QTemporaryDir models;
    ASSERT_TRUE(models.isValid());
    // Empty folders are enough: the locale comes from the folder's name, with en-us read as en-US.
    ASSERT_TRUE(QDir(models.path()).mkpath(QStringLiteral("en-us")));
    ASSERT_TRUE(QDir(models.path()).mkpath(QStringLiteral("fr-fr")));
    SystemLanguageSources sources(std::make_shared<ApertiumTranslation>(), models.path());

    // Checked by membership, since this list may hold more languages than the two named here.
    const QStringList speech = QCoro::waitFor(sources.speechAnalyzerLocales());
    EXPECT_TRUE(speech.contains(QStringLiteral("en")) && speech.contains(QStringLiteral("zh")))
        << speech.size();
    EXPECT_EQ(QCoro::waitFor(sources.classicRecognizerLocales()),
              (QStringList{QStringLiteral("en-US"), QStringLiteral("fr-FR")}));
    const QStringList translation = QCoro::waitFor(sources.translationLanguages());
    EXPECT_TRUE(translation.contains(QStringLiteral("en")) &&
                translation.contains(QStringLiteral("es")));
    EXPECT_TRUE(QCoro::waitFor(sources.onDeviceModelLanguages()).isEmpty());

    // A null translation backend and a folder that does not exist must both read as nothing on
    // offer, not as a failure.
    SystemLanguageSources none(nullptr, models.path() + QStringLiteral("/missing"));
    EXPECT_TRUE(QCoro::waitFor(none.classicRecognizerLocales()).isEmpty());
    EXPECT_TRUE(QCoro::waitFor(none.translationLanguages()).isEmpty());
}

} // namespace
} // namespace corvela
