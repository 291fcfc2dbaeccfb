// Fuzz target of the vocabulary format: any bytes are read as a "词表.md", and what the reader
// gives back must hold the format's promises through the writers and the corrector.
#include "languages/Vocabulary.h"
#include "languages/VocabularyCorrector.h"

#include <QSet>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using corvela::Vocabulary;

// Aborting is what makes the fuzzer keep the input as a crash, and unlike assert() it stays in a
// build with NDEBUG.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "vocabulary fuzz: %s\n", what);
        std::abort();
    }
}

// The full-width bar counts as well as the ASCII one, so a term such as "a｜b" fails just like
// "a|b".
bool hasSeparator(const QString& text) {
    for (QChar c : text) {
        if (c == u'|' || c == u'｜' || c == u'=' || c == u'#') {
            return true;
        }
    }
    return false;
}

// Compares the case exactly, unlike the lower-cased checks below: the term must come back as it
// was written, and a suggestion of the same term does not count.
bool hasConfirmed(const QList<Vocabulary::Entry>& entries, const QString& term) {
    return std::any_of(entries.begin(), entries.end(), [&](const Vocabulary::Entry& entry) {
        return !entry.suggested && entry.term == term;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes that are not valid UTF-8 become replacement characters, so the parser meets every
    // input as a QString.
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<Vocabulary::Entry> entries = Vocabulary::parse(text);

    // Holds lower-cased terms, so "Apollo" followed by "apollo" counts as a repeat.
    QSet<QString> terms;
    for (const auto& entry : entries) {
        check(!entry.term.isEmpty(), "empty term");
        check(!hasSeparator(entry.term), "a term holds a separator");
        check(!terms.contains(entry.term.toLower()), "a term repeats");
        terms.insert(entry.term.toLower());
        for (const QString& alias : entry.aliases) {
            check(!alias.isEmpty(), "empty misheard form");
            check(alias.toLower() != entry.term.toLower(), "a form equals its term");
            check(!alias.contains(u',') && !alias.contains(u'，') && !alias.contains(u'、'),
                  "a form holds a comma");
        }
        // A note is either absent or has text; an empty one would be a second way to say "none".
        check(!entry.note || !entry.note->isEmpty(), "an empty note is present");
    }

    // A read entry survives being written back, unless its term starts like a help line.
    for (qsizetype i = 0; i < std::min<qsizetype>(entries.size(), 8); ++i) {
        // Only the first eight entries go through the writers, since each round parses whole texts
        // again and a long input would slow the run.
        const auto& entry = entries[i];
        if (entry.term.startsWith(u"一行一个词") || entry.term.startsWith(u"One per line")) {
            continue;
        }
        const QString written = Vocabulary::line(entry.term, entry.aliases, entry.note);
        // The expected entry is a confirmed one even when the entry read was a suggestion, because
        // only term, forms and note are handed to line().
        check(Vocabulary::parse(written) ==
                  QList<Vocabulary::Entry>{{entry.term, entry.aliases, entry.note, false}},
              "a written line reads back differently");

        const QString upserted =
            Vocabulary::upsert(entry.term, entry.aliases, entry.note, std::nullopt, text, true);
        check(hasConfirmed(Vocabulary::parse(upserted), entry.term), "upsert lost its entry");
        // Works on the text upsert just returned, so there is a confirmed line to take out.
        // Suggestions of the term may stay.
        const QString removed = Vocabulary::remove(entry.term, false, upserted, true);
        for (const auto& left : Vocabulary::parse(removed)) {
            check(left.suggested || left.term.toLower() != entry.term.toLower(),
                  "remove left a confirmed line of its term");
        }
        (void)Vocabulary::addAlias(QStringLiteral("fuzzform"), entry.term, text, false);
        (void)Vocabulary::acceptSuggestion(entry.term, text);
    }
    (void)Vocabulary::acceptAllSuggestions(text);
    (void)Vocabulary::replacingSuggestions(text, text.split(u'\n').mid(0, 4));

    // The corrector runs on the very text its entries came from, so their terms and forms do occur
    // in it; the cut at 4096 characters bounds the work.
    const Vocabulary::Corrector corrector(entries, Vocabulary::hotwords(entries), nullptr);
    (void)corrector.apply(text.left(4096));
    return 0;
}
