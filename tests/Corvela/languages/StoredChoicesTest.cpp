// The settings' stored engine, backend and provider texts against the values code branches on.
#include "languages/OnDeviceProvider.h"
#include "languages/RecognizerEngine.h"
#include "languages/TranslationBackend.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(StoredChoices, EachValueReadsBackFromItsStoredTextAndAnUnknownTextIsTheDefault) {
    for (const RecognizerEngine engine :
         {RecognizerEngine::whisper, RecognizerEngine::classic, RecognizerEngine::precise}) {
        EXPECT_EQ(recognizerEngine(storedName(engine)), engine) << storedName(engine).toStdString();
    }
    for (const TranslationBackend backend :
         {TranslationBackend::onDevice, TranslationBackend::languageModel}) {
        EXPECT_EQ(translationBackend(storedName(backend)), backend);
    }
    // The texts settings files hold, and texts no version wrote (an older or edited file).
    EXPECT_EQ(storedName(RecognizerEngine::whisper), "apple");
    EXPECT_EQ(storedName(RecognizerEngine::classic), "basic");
    EXPECT_EQ(storedName(RecognizerEngine::precise), "qwen");
    EXPECT_EQ(storedName(TranslationBackend::languageModel), "gpt");
    for (const char* unknown : {"", "Qwen", "llm", "whisper"}) {
        EXPECT_EQ(recognizerEngine(QString::fromLatin1(unknown)), RecognizerEngine::whisper)
            << unknown;
        EXPECT_EQ(translationBackend(QString::fromLatin1(unknown)), TranslationBackend::onDevice)
            << unknown;
    }
    EXPECT_TRUE(isOnDeviceProvider(QStringLiteral("apple")));
    EXPECT_TRUE(isOnDeviceProvider(QString()));
    EXPECT_FALSE(isOnDeviceProvider(QStringLiteral("openai")));
}

} // namespace
} // namespace corvela
