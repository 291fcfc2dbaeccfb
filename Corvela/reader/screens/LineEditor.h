#pragma once

#include "reader/screens/RecordReaderModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvela {

// The editor of one transcript line of the shown record, in place of the line's text: the
// text and, for a line that has one, the translation, as drafts that Save hands to the reader
// (which writes them only while the saved line still reads as shown). Save and Cancel both
// announce finished() to the host, which closes the editor; Save only with a text left. The
// reader must outlive the editor. Main thread only.
class LineEditor : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(corvela::RecordReaderModel* reader READ reader WRITE setReader NOTIFY inputsChanged
                   REQUIRED)
    Q_PROPERTY(int line READ line WRITE setLine NOTIFY inputsChanged REQUIRED)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(QString draftTranslation READ draftTranslation WRITE setDraftTranslation NOTIFY
                   draftChanged)
    // The stored line has a translation that is not empty: the editor shows its field.
    Q_PROPERTY(bool hasTranslation READ hasTranslation NOTIFY inputsChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY draftChanged)
    // A quit asks whether the corrections typed may go.
    Q_PROPERTY(bool confirmDiscard READ confirmDiscard NOTIFY draftChanged)
    Q_PROPERTY(QString textLabel READ textLabel NOTIFY textsChanged)
    Q_PROPERTY(QString translationLabel READ translationLabel NOTIFY textsChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY textsChanged)
    Q_PROPERTY(QString saveText READ saveText NOTIFY textsChanged)
    Q_PROPERTY(QString discardTitle READ discardTitle NOTIFY textsChanged)
    Q_PROPERTY(QString discardText READ discardText NOTIFY textsChanged)
    Q_PROPERTY(QString keepEditingText READ keepEditingText NOTIFY textsChanged)

public:
    explicit LineEditor(QObject* parent = nullptr);
    ~LineEditor() override;

    RecordReaderModel* reader() const { return reader_; }
    void setReader(RecordReaderModel* reader);
    int line() const { return line_; }
    void setLine(int line);

    QString draft() const { return draft_; }
    void setDraft(const QString& draft);
    QString draftTranslation() const { return draftTranslation_; }
    void setDraftTranslation(const QString& draft);
    bool hasTranslation() const;
    bool canSave() const { return !savedText(draft_).isEmpty(); }
    // The drafts differ from the line as the editor opened it.
    bool unsaved() const { return draft_ != opened_ || draftTranslation_ != openedTranslation_; }
    bool confirmDiscard() const { return confirmDiscard_; }

    QString textLabel() const;
    QString translationLabel() const;
    QString cancelText() const;
    QString saveText() const;
    QString discardTitle() const;
    QString discardText() const;
    QString keepEditingText() const;

    // Opening: the drafts read the shown line (an empty translation for a line without one).
    Q_INVOKABLE void begin();
    // Save and Return: nothing while the text is empty; else the editor finishes and the
    // reader gets the text and the translation.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel() { emit finished(); }
    // The quit's question: the drafts go (the editor finishes) and the quit goes on, or the
    // user keeps editing.
    Q_INVOKABLE void discard();
    Q_INVOKABLE void keepEditing();

    void classBegin() override {}
    void componentComplete() override { begin(); }

    // The text a draft saves as: its line feeds as blanks, trimmed.
    static QString savedText(const QString& draft);
    // The translation a draft saves as: its line feeds as blanks, not trimmed.
    static QString savedTranslation(const QString& draft);

signals:
    void inputsChanged();
    void draftChanged();
    void textsChanged();
    void finished();

private:
    const TranscriptRecord::Line* shownLine() const;

    QPointer<RecordReaderModel> reader_;
    int line_ = -1;
    QString draft_;
    QString draftTranslation_;
    // The line's text and translation when the editor opened.
    QString opened_;
    QString openedTranslation_;
    bool confirmDiscard_ = false;
    // The quit waiting for the answer to confirmDiscard.
    std::function<void()> quitAfterDiscard_;
};

} // namespace corvela
