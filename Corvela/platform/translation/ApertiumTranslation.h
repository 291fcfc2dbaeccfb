#pragma once

#include "platform/translation/OnDeviceTranslation.h"

namespace corvela {

// On-device translation through the `apertium` command. Its pairs are the modes that
// `apertium -l` lists ("eng-spa", "spa-eng_US"), named by ISO 639-3 codes that are turned into
// language identifiers. A session translates through its pair's installed pipeline (see
// ApertiumSession), the text only ever on standard input, never on a command line. A pair
// that is not installed is unsupported: whether a Debian package would bring it is not
// looked up.
class ApertiumTranslation final : public OnDeviceTranslation {
public:
    // `program` is the command to run, "apertium" from the PATH by default.
    explicit ApertiumTranslation(QString program = QStringLiteral("apertium"));

    struct Pair {
        QString mode;   // "eng-spa"
        QString source; // "en"
        QString target; // "es"
    };

    // The pairs installed for `program`; empty when the command is missing or fails.
    [[nodiscard]] static QCoro::Task<QList<Pair>> pairs(QString program);

    // The mode that translates `source` (none: the only pair into `target`) into `target`;
    // empty when there is none or no single one.
    [[nodiscard]] static QString
    modeFor(const QList<Pair>& pairs, const std::optional<QString>& source, const QString& target);

    // Reads the mode list that `apertium -l` prints.
    [[nodiscard]] static QList<Pair> parseModes(const QString& listing);

    QCoro::Task<Availability> availability(QString source, QString target) override;
    QCoro::Task<QStringList> supportedLanguages() override;
    std::shared_ptr<OnDeviceTranslationSession> makeSession(std::optional<QString> source,
                                                            QString target) override;

private:
    QString program_;
};

} // namespace corvela
