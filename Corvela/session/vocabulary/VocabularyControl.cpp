/*
 * Combines three word sources, the global entries, the target project's and the session's hot
 * words, into what recognition and correction take. The setters compare before they store, so an
 * equal value neither signals nor costs anything. A real change drops the cached corrector, and
 * the next corrector() call builds a new one from the lists as they then stand.
 */
#include "session/vocabulary/VocabularyControl.h"

#include "languages/L10n.h"
#include "library/AttendeeNames.h"
#include "recognition/CaptionModel.h"
#include "recognition/Hotwords.h"

#include <QSet>

namespace corvela {

VocabularyControl::VocabularyControl(const QString& hotwordsText, QObject* parent)
    : QObject(parent), globalVocabulary_(Vocabulary::parse(hotwordsText)) {}

void VocabularyControl::setGlobalVocabulary(const QList<Vocabulary::Entry>& entries) {
    if (entries != globalVocabulary_) {
        globalVocabulary_ = entries;
        corrector_.reset();
        emit globalVocabularyChanged();
    }
}

void VocabularyControl::setProjectVocabulary(const QList<Vocabulary::Entry>& entries) {
    if (entries != projectVocabulary_) {
        projectVocabulary_ = entries;
        corrector_.reset();
        emit projectVocabularyChanged();
    }
}

// Changes without a signal, unlike the two vocabularies: whoever sets these words has to pass them
// on to a running recognizer.
void VocabularyControl::setSessionHotwords(const QStringList& words) {
    if (words != sessionHotwords_) {
        sessionHotwords_ = words;
        corrector_.reset();
    }
}

QList<Vocabulary::Entry> VocabularyControl::activeVocabulary() const {
    return globalVocabulary_ + projectVocabulary_;
}

QStringList VocabularyControl::recognizerHotwords() const {
    QStringList words = Vocabulary::hotwords(activeVocabulary());
    // Lower case serves only the comparison, the list keeps each word as written. With "Kafka" in
    // the vocabulary, the session's "kafka" is left out.
    QSet<QString> folded;
    for (const QString& word : words) {
        folded.insert(word.toLower());
    }
    for (const QString& word : sessionHotwords_) {
        if (!folded.contains(word.toLower())) {
            words.append(word);
        }
    }
    return words;
}

// The reference points into the cache, so it must not be kept across a setter call that changes
// something.
const Vocabulary::Corrector& VocabularyControl::corrector() const {
    if (!corrector_) {
        corrector_ = std::make_unique<Vocabulary::Corrector>(
            activeVocabulary(), recognizerHotwords(), &Hotwords::apply);
    }
    return *corrector_;
}

QString VocabularyControl::attendeesContext(const CaptionModel& captions,
                                            const QString& userName) const {
    QStringList names = sessionHotwords_;
    QStringList speakers;
    for (const auto& [slot, name] : captions.speakerNames) {
        speakers.append(name);
    }
    // Sorted apart from the hot words, which stay first in their own order, so the sentence does
    // not depend on the slots.
    speakers.sort();
    names += speakers;
    names.append(userName.trimmed());
    return AttendeeNames::attendeesLine(names, L10n::lang().startsWith(u"zh"));
}

} // namespace corvela
