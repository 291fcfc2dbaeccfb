#pragma once

#include "languages/Vocabulary.h"
#include "languages/VocabularyCorrector.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvela {

class CaptionModel;

// The vocabulary concern: the global vocabulary (the setting "hotwords"), the target
// project's, and the session's hot words (calendar names and the like), and what the live
// transcript takes from them: the corrector every final line passes, the recognizer's hot
// words and the attendees sentence of its context. Main thread only.
class VocabularyControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Vocabulary::Entry> globalVocabulary READ globalVocabulary NOTIFY
                   globalVocabularyChanged)
    Q_PROPERTY(QList<Vocabulary::Entry> projectVocabulary READ projectVocabulary NOTIFY
                   projectVocabularyChanged)

public:
    // `hotwordsText` is the "hotwords" setting as stored (empty when absent).
    explicit VocabularyControl(const QString& hotwordsText, QObject* parent = nullptr);

    const QList<Vocabulary::Entry>& globalVocabulary() const { return globalVocabulary_; }
    const QList<Vocabulary::Entry>& projectVocabulary() const { return projectVocabulary_; }
    const QStringList& sessionHotwords() const { return sessionHotwords_; }
    // Each publishes only a real change.
    void setGlobalVocabulary(const QList<Vocabulary::Entry>& entries);
    void setProjectVocabulary(const QList<Vocabulary::Entry>& entries);
    void setSessionHotwords(const QStringList& words);

    // The global entries followed by the project's.
    [[nodiscard]] QList<Vocabulary::Entry> activeVocabulary() const;
    // The active vocabulary's terms once each, then the session hot words that are none of
    // them (ignoring case), in order.
    [[nodiscard]] QStringList recognizerHotwords() const;
    // The corrector of the active vocabulary and the recognizer's hot words, with the
    // hot-word respelling as its last step; made again only after a change.
    [[nodiscard]] const Vocabulary::Corrector& corrector() const;

    // The sentence naming the attendees: the session hot words, the caption speakers' names
    // in ascending order and `userName`, in Chinese for a Chinese interface language.
    [[nodiscard]] QString attendeesContext(const CaptionModel& captions,
                                           const QString& userName) const;

signals:
    void globalVocabularyChanged();
    void projectVocabularyChanged();

private:
    QList<Vocabulary::Entry> globalVocabulary_;
    QList<Vocabulary::Entry> projectVocabulary_;
    QStringList sessionHotwords_;
    mutable std::unique_ptr<Vocabulary::Corrector> corrector_;
};

} // namespace corvela
