#pragma once

#include "languages/RecognizerEngine.h"
#include "languages/TranslationBackend.h"
#include "platform/locales/LanguageSources.h"
#include "runtime/LogSink.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvela {

// The languages the engines support and the program's rules for offering and naming them.
// A language code is a language identifier ("en", "en-US", "zh-Hans", "zh-HK", "yue-Hant");
// the empty code means automatic detection. A code's script is that of its maximal form
// ("zh-HK" is "Hant"); its language and region are those it names.
//
// The instance (one per process, shared()) and its lists belong to the main thread. The
// static operations are pure and may run on any thread; entries() keeps a cache under its
// own lock. Nothing here fails: a code that names no language keeps its own text as its name.
class LanguageCatalog : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY published)
    Q_PROPERTY(bool classicSpeechOnly READ classicSpeechOnly NOTIFY published)

public:
    struct Entry {
        QString code; // the entry's identity
        bool operator==(const Entry&) const = default;
    };

    struct MenuSplit {
        QList<Entry> main;
        QList<Entry> more;
    };

    explicit LanguageCatalog(QObject* parent = nullptr);

    // The process's catalog, made on first use on the main thread.
    static LanguageCatalog& shared();

    // Languages of the current recognizer, or of the classic one when it offers none.
    const QList<Entry>& speechLanguages() const { return speechLanguages_; }
    bool classicSpeechOnly() const { return classicSpeechOnly_; }
    // Languages of on-device translation and of the on-device language model.
    const QList<Entry>& translationLanguages() const { return translationLanguages_; }
    const QList<Entry>& onDeviceModelLanguages() const { return onDeviceModelLanguages_; }
    // The three lists have been published.
    bool loaded() const { return loaded_; }

    // Asks the engines for their languages once, publishes the lists and logs the
    // "[languages] speech=" line. `sources` must outlive the task.
    QCoro::Task<> load(LanguageSources& sources, pelnor::LogSink log);

    // The recognition languages of an engine.
    [[nodiscard]] QList<Entry> recognizerLanguages(RecognizerEngine engine) const;
    // The translation targets of a backend and the "apiProvider" setting's provider.
    [[nodiscard]] QList<Entry> translationTargets(TranslationBackend backend,
                                                  const QString& provider) const;

    static const QStringList& commonCodes();
    static const QStringList& preciseCodes();
    static const QStringList& basicCodes();
    static const QStringList& speechDefaults();
    static const QStringList& targetDefaults();

    // One entry per language and script, in menu order; cached per user region and codes.
    [[nodiscard]] static QList<Entry> entries(const QStringList& codes);
    // The code itself when an entry has it, else the first entry of its language and script,
    // else the code unchanged.
    [[nodiscard]] static QString matchSupported(const QString& code, const QList<Entry>& entries);
    // The entries, with one for `code` appended when none matches it.
    [[nodiscard]] static QList<Entry> includingCode(const QString& code,
                                                    const QList<Entry>& entries);
    // A main list and a "more" list, the latter only when it would hold more than four.
    [[nodiscard]] static MenuSplit splitForMenu(const QList<Entry>& entries, const QString& current,
                                                const QStringList& preferred,
                                                const std::optional<QString>& userRegion);

    [[nodiscard]] static QString language(const QString& code); // empty when none
    [[nodiscard]] static std::optional<QString> script(const QString& code);
    [[nodiscard]] static std::optional<QString> region(const QString& code);
    [[nodiscard]] static QString maximalIdentifier(const QString& code);
    [[nodiscard]] static QString minimalIdentifier(const QString& code);
    [[nodiscard]] static QString languageScriptCode(const QString& code);
    [[nodiscard]] static bool isCantonese(const QString& code);
    [[nodiscard]] static bool isMandarin(const QString& code);
    [[nodiscard]] static int sortRank(const QString& code);

    [[nodiscard]] static QString englishName(const QString& code);
    // The menu name in the interface language (L10n::lang()).
    [[nodiscard]] static QString displayName(const QString& code);
    [[nodiscard]] static QString shortLabel(const QString& code);
    // The language as named to language models.
    [[nodiscard]] static QString modelLanguageName(const QString& code);
    [[nodiscard]] static std::optional<QString> preciseLanguageName(const QString& code);
    [[nodiscard]] static QStringList preciseExpectedLanguages(const QString& code,
                                                              const QStringList& preferred);
    // The region whose flag stands for the language ("US" for "en-GB", "HK" for Cantonese);
    // none for automatic detection, for a region the user's own region does not show
    // ("TW" in "CN"), and where no region fits.
    [[nodiscard]] static std::optional<QString> flagRegion(const QString& code);
    // The 72 lower-case regions that have a flag image ("flag-" and the code).
    static const QSet<QString>& flagCodes();

    // Whether the text holds written-Cantonese characters or words.
    [[nodiscard]] static bool looksCantonese(const QString& text);

    // The user's region (the locale's territory, "US"), read from the system locale at first
    // use; none when the locale names none.
    static std::optional<QString> currentRegion();
    static void setCurrentRegion(std::optional<QString> region);

    // Loads ICU's table of likely subtags, which a code's first script lookup would otherwise
    // load on the thread that asks (some milliseconds).
    static void loadLikelySubtags();

signals:
    void published();

private:
    QList<Entry> speechLanguages_;
    bool classicSpeechOnly_ = false;
    QList<Entry> translationLanguages_;
    QList<Entry> onDeviceModelLanguages_;
    bool loaded_ = false;
};

} // namespace corvela
