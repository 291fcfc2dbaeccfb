#pragma once

#include "runtime/LogSink.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pelnor {
class LlmClient;
}

namespace corvela {

class Settings;

// A short title for a meeting record, asked of the language model when no calendar event
// names the meeting: the material it is given (notes and a spread of transcript lines), the
// prompt, the request and the clean-up of its answer. The running title of a session, the
// title at a session's end and the media import all ask here. Lengths are counted in
// user-perceived characters. The pure functions run on any thread; suggest() on the main
// thread.
class RecordTitle {
public:
    // Up to 24 lines spread evenly over the useful ones (CJK lines of more than 5 characters,
    // others of more than 15; all lines when 5 or fewer are useful), each cut to
    // budget / lines - 1 characters held within 60..200, each ending in a line feed, the
    // whole within `budget`.
    [[nodiscard]] static QString sampleTranscriptLines(const QStringList& lines, int budget);

    // Notes under 80 characters (trimmed): the lines alone within 3,200 characters; otherwise
    // the first 2,200 characters of the notes and the lines within 1,400.
    [[nodiscard]] static QString titlePromptInput(const QString& notes, const QStringList& lines);

    // The system prompt; `language` empty lets the model follow the content's language.
    [[nodiscard]] static QString titleSystemPrompt(const QString& language);

    // The title in the model's answer: its first non-empty line without heading, bold and
    // "title:" marks and without quotes or end punctuation, cut at a blank when over 60
    // characters; none when that is empty or over 120 characters.
    [[nodiscard]] static std::optional<QString> cleanTitle(const QString& answer);

    // Asks `llm` for a title of `material`: `immediate` for the title the end of a session
    // waits for (an urgent request, 20 s), else an ordinary one (30 s). None without material
    // (no request made), when the model fails or when its answer is unusable; the reason goes
    // to `log` as a "[title]" warning. Reads "notesInDefaultLanguage" and "defaultLanguage"
    // on every call.
    [[nodiscard]] static QCoro::Task<std::optional<QString>>
    suggestRecordTitle(QString material, std::shared_ptr<pelnor::LlmClient> llm, bool immediate,
                       const Settings& settings, pelnor::LogSink log);
};

} // namespace corvela
