#pragma once

#include "reader/screens/RecordReaderModel.h"
#include "records/RecordSpeakerScope.h"
#include "speakers/screens/NameOfferRow.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace corvela {

// The small form that names the speaker of one line of the shown record: for that line alone
// (`single`), for the line's passage, or for every line of its speaker, where the name of
// another speaker of the record merges the two. The names offered under the field are the
// record's named speakers and the reader's suggestions, the project's other known names once
// the user types. The name is handed to the reader, which has the controller write it; the
// prompt never closes itself, it announces finished() to its host in both of its actions.
// The reader must outlive the prompt. Main thread only.
class RecordSpeakerPrompt : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(corvela::RecordReaderModel* reader READ reader WRITE setReader NOTIFY inputsChanged
                   REQUIRED)
    // The index of the line the prompt was opened for.
    Q_PROPERTY(int line READ line WRITE setLine NOTIFY inputsChanged REQUIRED)
    Q_PROPERTY(bool single READ single WRITE setSingle NOTIFY inputsChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions WRITE setSuggestions NOTIFY inputsChanged)
    Q_PROPERTY(QStringList known READ known WRITE setKnown NOTIFY inputsChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool onlyHere READ onlyHere WRITE setOnlyHere NOTIFY onlyHereChanged)
    Q_PROPERTY(bool hasLinesOutsidePassage READ hasLinesOutsidePassage NOTIFY stateChanged)
    Q_PROPERTY(QString scopeText READ scopeText NOTIFY stateChanged)
    // OK is enabled: the trimmed name is given and is not the line's speaker already.
    Q_PROPERTY(bool canApply READ canApply NOTIFY stateChanged)
    Q_PROPERTY(corvela::NameOfferRow* offers READ offers CONSTANT)
    Q_PROPERTY(QString titleText READ titleText NOTIFY textsChanged)
    Q_PROPERTY(QString namePlaceholder READ namePlaceholder NOTIFY textsChanged)
    Q_PROPERTY(QString onlyHereText READ onlyHereText NOTIFY textsChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY textsChanged)
    Q_PROPERTY(QString okText READ okText NOTIFY textsChanged)

public:
    explicit RecordSpeakerPrompt(QObject* parent = nullptr);

    RecordReaderModel* reader() const { return reader_; }
    void setReader(RecordReaderModel* reader);
    int line() const { return line_; }
    void setLine(int line);
    bool single() const { return single_; }
    void setSingle(bool single);
    QStringList suggestions() const { return suggestions_; }
    void setSuggestions(const QStringList& names);
    QStringList known() const { return known_; }
    void setKnown(const QStringList& names);

    QString name() const { return name_; }
    void setName(const QString& name);
    bool onlyHere() const { return onlyHere_; }
    void setOnlyHere(bool onlyHere);

    std::optional<QString> currentSpeaker() const;
    bool hasLinesOutsidePassage() const;
    RecordSpeakerScope scope() const;
    QString scopeText() const;
    bool canApply() const;
    NameOfferRow* offers() { return &offers_; }

    QString titleText() const;
    QString namePlaceholder() const;
    QString onlyHereText() const;
    QString cancelText() const;
    QString okText() const;

    // At opening: the checkbox on for a named speaker who speaks outside the passage too, and
    // the field holding the speaker's name only when every line of that name is to change.
    Q_INVOKABLE void prepare();
    // A candidate name: trimmed, and handed to the reader with the scope unless it is empty or
    // the line's speaker already.
    Q_INVOKABLE void commit(const QString& candidate);
    // OK and Return: the highlighted offer, else the typed name in the form of the one offer
    // it equals ignoring case, accents and width.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel() { emit finished(); }

    void classBegin() override {}
    void componentComplete() override { prepare(); }

    // "S" and digits: a speaker nobody has named.
    static bool isAnonymousLabel(const QString& speaker);
    // The record's named speakers in order, then `names`, without `current` and each once.
    static QStringList offersOf(const TranscriptRecord& record,
                                const std::optional<QString>& current, const QStringList& names);
    // Whether the speaker of `line` has lines outside its passage (never for `single`).
    static bool speaksOutsidePassage(const TranscriptRecord& record, int line, bool single);
    static RecordSpeakerScope scopeOf(const TranscriptRecord& record, int line, bool single,
                                      bool onlyHere);
    // The footnote telling which lines change, in the interface language.
    static QString scopeTextOf(const TranscriptRecord& record, const RecordSpeakerScope& scope,
                               const std::optional<QString>& current);

signals:
    void inputsChanged();
    void nameChanged();
    void onlyHereChanged();
    void stateChanged();
    void textsChanged();
    // The name was handed over, or the prompt cancelled: its host closes it.
    void finished();

private:
    const TranscriptRecord* record() const;
    // The offers shown under the field for the name now.
    QStringList shownOffers() const;
    void update();

    QPointer<RecordReaderModel> reader_;
    int line_ = -1;
    bool single_ = false;
    QStringList suggestions_;
    QStringList known_;
    QString name_;
    QString opened_;
    // The record as shown when the prompt was prepared.
    std::optional<TranscriptRecord> seen_;
    bool onlyHere_ = false;
    NameOfferRow offers_;
};

} // namespace corvela
