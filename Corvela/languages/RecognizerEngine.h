#pragma once

#include <QString>

namespace corvela {

// The recognizer the "engine" setting chooses. Code branches on this, never on the stored
// text; storedName() and recognizerEngine() are the one table between them.
enum class RecognizerEngine {
    whisper, // "apple": the speech analyzer recognizer, whisper.cpp
    classic, // "basic": the classic recognizer, PocketSphinx
    precise, // "qwen": the precise local recognizer, llama.cpp
};

inline QString storedName(RecognizerEngine engine) {
    switch (engine) {
    case RecognizerEngine::classic:
        return QStringLiteral("basic");
    case RecognizerEngine::precise:
        return QStringLiteral("qwen");
    case RecognizerEngine::whisper:
        break;
    }
    return QStringLiteral("apple");
}

// Any text the table does not know is the speech analyzer, the setting's default.
inline RecognizerEngine recognizerEngine(const QString& stored) {
    if (stored == u"basic") {
        return RecognizerEngine::classic;
    }
    if (stored == u"qwen") {
        return RecognizerEngine::precise;
    }
    return RecognizerEngine::whisper;
}

} // namespace corvela
