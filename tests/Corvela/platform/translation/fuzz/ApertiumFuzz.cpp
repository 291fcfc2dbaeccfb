// Fuzz target of what Apertium's programs print: the first byte picks the reader, the rest is
// its input. 0: the mode list of `apertium -l`, whose names become mode file paths; 1: a
// caption sent through a pipeline that answers with what it was given, which must come back
// as it was; 2: a pipeline's output, arriving in pieces as the second byte sizes them, which
// must give the same answers as when it arrives at once.
#include "platform/translation/ApertiumSession.h"
#include "platform/translation/ApertiumTranslation.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using corvela::ApertiumSession;
using corvela::ApertiumTranslation;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "apertium fuzz: %s\n", what);
        std::abort();
    }
}

void modes(const QString& listing) {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_]+-[A-Za-z_]+$"));
    const auto pairs = ApertiumTranslation::parseModes(listing);
    for (const auto& pair : pairs) {
        check(plainName.match(pair.mode).hasMatch(), "a mode name that is more than a name");
        check(!pair.source.isEmpty() && !pair.target.isEmpty(), "a pair without its languages");
        for (const auto& source : {std::optional<QString>(pair.source), std::optional<QString>()}) {
            const QString mode = ApertiumTranslation::modeFor(pairs, source, pair.target);
            check(mode.isEmpty() ||
                      std::ranges::any_of(pairs,
                                          [&](const auto& other) { return other.mode == mode; }),
                  "a mode that is not installed");
        }
    }
}

void echoed(const QString& caption) {
    QByteArray received = ApertiumSession::streamLine(caption);
    check(received.count('\0') == 1 && received.endsWith('\0'), "a line that is not one line");
    const QStringList answers = ApertiumSession::takeAnswers(received);
    check(received.isEmpty(), "a complete answer left behind");
    check(answers == QStringList{QString(caption).remove(QChar(u'\0'))},
          "a caption does not come back as it was sent");
}

void pieces(const QByteArray& output, std::size_t piece) {
    QByteArray whole = output;
    const QStringList atOnce = ApertiumSession::takeAnswers(whole);
    QByteArray received;
    QStringList inPieces;
    for (qsizetype from = 0; from < output.size(); from += static_cast<qsizetype>(piece)) {
        received += output.mid(from, static_cast<qsizetype>(piece));
        inPieces += ApertiumSession::takeAnswers(received);
    }
    check(inPieces == atOnce && received == whole, "answers depend on how the output arrives");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 2,
                           static_cast<qsizetype>(size - 2));
    switch (data[0] % 3) {
    case 0:
        modes(QString::fromUtf8(bytes));
        break;
    case 1:
        echoed(QString::fromUtf8(bytes));
        break;
    default:
        pieces(bytes, data[1] % 16 + 1);
        break;
    }
    return 0;
}
