/*
 * Builds the input for a title request, sends it and turns the answer into a title or nothing.
 * titlePromptInput() decides how notes and sampled lines share the space, and its result can serve
 * as the material of suggestRecordTitle(). That coroutine adds the system prompt, awaits the model
 * once and hands the text to cleanTitle(), which accepts longer titles than the prompt asks for
 * and shortens them. Nothing is kept between calls beyond static patterns.
 */
#include "records/RecordTitle.h"

#include "async/CoreAwait.h"
#include "languages/Graphemes.h"
#include "languages/ScriptTests.h"
#include "languages/TextTrim.h"
#include "llm/LlmClient.h"
#include "settings/DefaultLanguage.h"
#include "settings/Settings.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvela {

namespace {

// A CJK character says more than a Latin letter, so one such character in the line lowers the bar:
// 6 characters pass there, 16 are needed elsewhere.
bool isUseful(const QString& line) {
    const qsizetype length = Graphemes::count(line);
    return ScriptTests::containsAboveU2E7F(line) ? length > 5 : length > 15;
}

QString joined(const std::vector<QString>& characters, std::size_t from, std::size_t to) {
    QString text;
    for (std::size_t i = from; i < to; ++i) {
        text += characters[i];
    }
    return text;
}

} // namespace

QString RecordTitle::sampleTranscriptLines(const QStringList& lines, int budget) {
    QStringList used;
    for (const QString& line : lines) {
        if (isUseful(line)) {
            used.append(line);
        }
    }
    if (used.size() <= 5) {
        used = lines;
    }
    if (used.isEmpty()) {
        return {};
    }
    const qsizetype n = used.size();
    const qsizetype m = std::min<qsizetype>(n, 24);
    // The 1 taken off is the line feed. With 24 lines, a budget of 3200 gives 3200 / 24 - 1 = 132
    // characters each. A budget of 1400 gives 57, raised to 60, so full-length lines can outgrow
    // the budget and the check in the loop ends the sample after 22 of them (22 × 61 = 1342, one
    // more makes 1403).
    const qsizetype limit = std::clamp<qsizetype>(budget / m - 1, 60, 200);
    QString result;
    qsizetype length = 0;
    for (qsizetype i = 0; i < m; ++i) {
        // Spreads m picks from the first line to the last: with n = 100 and m = 24 the indices run
        // 0, 4, 8 and so on up to 99. As n is at least m, no line is picked twice. A single line
        // is handled apart because m - 1 would divide by zero.
        const qsizetype index = m == 1 ? 0 : i * (n - 1) / (m - 1);
        const QString cut = Graphemes::first(used[index], limit);
        const qsizetype cutLength = Graphemes::count(cut);
        if (length + cutLength + 1 > budget) {
            break;
        }
        result += cut + u'\n';
        length += cutLength + 1;
    }
    return result;
}

QString RecordTitle::titlePromptInput(const QString& notes, const QStringList& lines) {
    const QString trimmed = notes.trimmed();
    if (Graphemes::count(trimmed) < 80) {
        return sampleTranscriptLines(lines, 3200);
    }
    QString material =
        QStringLiteral("Notes taken during the meeting:\n") + Graphemes::first(trimmed, 2200);
    const QString sample = sampleTranscriptLines(lines, 1400);
    if (!sample.isEmpty()) {
        material += QStringLiteral("\n\nLines from the transcript:\n") + sample;
    }
    return material;
}

QString RecordTitle::titleSystemPrompt(const QString& language) {
    const QString clause =
        language.isEmpty()
            ? QStringLiteral("in the language most of the content is in")
            : QStringLiteral("written in ") + language +
                  QStringLiteral(" whatever language the content is in (names of people, "
                                 "companies and products stay as they are)");
    return QStringLiteral(
               "You name the record of a meeting. You get notes taken during it, lines from its "
               "transcript, or both. The transcript is speech recognition and has errors.\n"
               "Reply with the title and nothing else: the main subject of the meeting, at most "
               "12 Chinese characters or 6 English words, ") +
           clause +
           QStringLiteral(".\nNo quotes, no punctuation at the end, no date, no explanation. "
                          "Greetings and small talk are not the subject. If several subjects "
                          "were covered, name the one that took most of the meeting.");
}

std::optional<QString> RecordTitle::cleanTitle(const QString& answer) {
    static const QRegularExpression breaks(
        QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    // The group repeats, so stacked marks go in one pass: "## **Title: Budget**" becomes
    // "Budget**", and the edge loops below take the closing asterisks.
    static const QRegularExpression marks(
        QStringLiteral("^(#+\\s*|\\*\\*|(?i:title|标题|標題)\\s*[:：]\\s*)+"));
    static const QString edges = QStringLiteral(" *_`\"'“”‘’「」『』《》。.,，:：;；!！");

    QString line;
    for (const QString& piece : answer.split(breaks, Qt::SkipEmptyParts)) {
        line = trimSpacesAndTabs(piece);
        if (!line.isEmpty()) {
            break;
        }
    }
    if (line.isEmpty()) {
        return std::nullopt;
    }
    line.remove(marks);
    qsizetype from = 0;
    qsizetype to = line.size();
    while (from < to && edges.contains(line[from])) {
        ++from;
    }
    while (to > from && edges.contains(line[to - 1])) {
        --to;
    }
    line = line.mid(from, to - from);

    const std::vector<QString> characters = Graphemes::split(line);
    if (characters.empty() || characters.size() > 120) {
        return std::nullopt;
    }
    if (characters.size() <= 60) {
        return line;
    }
    // Reached with 61 to 120 characters. A last blank at index 41 leaves `blank` at 42, and the
    // first 41 characters are returned without it. A last blank at index 12 would cost too much of
    // the title, so the cut then falls at 60, inside a word if need be.
    std::size_t blank = 60;
    while (blank > 0 && characters[blank - 1] != QStringLiteral(" ")) {
        --blank;
    }
    // `blank` is one past the last blank of the first 60 characters, 0 when there is none.
    if (blank > 0 && blank - 1 >= 30) {
        return joined(characters, 0, blank - 1);
    }
    return joined(characters, 0, 60);
}

QCoro::Task<std::optional<QString>>
RecordTitle::suggestRecordTitle(QString material, std::shared_ptr<pelnor::LlmClient> llm,
                                bool immediate, const Settings& settings, pelnor::LogSink log) {
    if (material.trimmed().isEmpty() || !llm) {
        co_return std::nullopt;
    }
    QString language;
    if (settings.boolean(QStringLiteral("notesInDefaultLanguage"), true)) {
        language = DefaultLanguage::choice(DefaultLanguage::currentCode(settings)).modelName;
    }
    std::string system = titleSystemPrompt(language).toStdString();
    std::string user = material.toStdString();
    // `log` is a by-value parameter and lives in the coroutine frame, so this reference still
    // holds after the await. `settings` is the caller's object and is read only before it.
    auto warn = [&log](const QString& line) {
        if (log) {
            log(pelnor::LogLevel::Warn, line.toStdString());
        }
    };
    // Made before the await: a conditional expression inside it lost its moved texts.
    pelnor::Future<std::string> request =
        immediate ? llm->chat_now(std::move(system), std::move(user), 20)
                  : llm->chat(std::move(system), std::move(user), 30);
    const auto answer = co_await awaitCore(std::move(request));
    if (!answer) {
        warn(QStringLiteral("[title] the model gave none: ") +
             Graphemes::first(QString::fromStdString(answer.error().display()), 120));
        co_return std::nullopt;
    }
    const QString text = QString::fromStdString(*answer);
    auto title = cleanTitle(text);
    if (!title) {
        // Only the length is logged, not the model's text.
        warn(QStringLiteral("[title] unusable answer of %1 chars").arg(Graphemes::count(text)));
    }
    co_return title;
}

} // namespace corvela
