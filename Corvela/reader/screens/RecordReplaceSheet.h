#pragma once

#include "reader/screens/RecordReaderModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// The find-and-replace sheet of the record reader: a form the transcript has wrong, the form
// it should have, and whether the pair is kept in the project's vocabulary. The preview
// counts the shown record's lines that hold the form at every keystroke; "Replace all" hands
// the trimmed pair to the reader, which has the controller write it. The sheet never closes
// itself: the reader closes it in both of its actions. Each opening makes a new sheet, with
// empty fields. The reader must outlive the sheet. Main thread only.
class RecordReplaceSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::RecordReaderModel* reader READ reader WRITE setReader NOTIFY readerChanged
                   REQUIRED)
    Q_PROPERTY(QString find READ find WRITE setFind NOTIFY findChanged)
    Q_PROPERTY(QString replacement READ replacement WRITE setReplacement NOTIFY replacementChanged)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY rememberChanged)
    // The record's lines holding the trimmed find; 0 while it is empty.
    Q_PROPERTY(int matchCount READ matchCount NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(bool canApply READ canApply NOTIFY stateChanged)
    // The vocabulary checkbox may be changed: the trimmed find has two characters at least.
    Q_PROPERTY(bool canRemember READ canRemember NOTIFY stateChanged)
    // The fixed texts in the interface language.
    Q_PROPERTY(QString titleText READ titleText NOTIFY textsChanged)
    Q_PROPERTY(QString findPlaceholder READ findPlaceholder NOTIFY textsChanged)
    Q_PROPERTY(QString withPlaceholder READ withPlaceholder NOTIFY textsChanged)
    Q_PROPERTY(QString rememberText READ rememberText NOTIFY textsChanged)
    Q_PROPERTY(QString rememberNote READ rememberNote NOTIFY textsChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY textsChanged)
    Q_PROPERTY(QString applyText READ applyText NOTIFY textsChanged)

public:
    explicit RecordReplaceSheet(QObject* parent = nullptr);

    RecordReaderModel* reader() const { return reader_; }
    // Once: the reader whose record the sheet previews.
    void setReader(RecordReaderModel* reader);

    QString find() const { return find_; }
    void setFind(const QString& find);
    QString replacement() const { return replacement_; }
    void setReplacement(const QString& replacement);
    bool remember() const { return remember_; }
    void setRemember(bool remember);

    int matchCount() const { return matchCount_; }
    QString statusText() const { return statusOf(find_.trimmed(), matchCount_); }
    bool canApply() const;
    bool canRemember() const { return remembers(find_.trimmed()); }

    QString titleText() const;
    QString findPlaceholder() const;
    QString withPlaceholder() const;
    QString rememberText() const;
    QString rememberNote() const;
    QString cancelText() const;
    QString applyText() const;

    // "Replace all" and Return in a field: the trimmed pair to the reader, the vocabulary
    // asked for only with a find of two characters at least; nothing unless canApply.
    Q_INVOKABLE void submit();
    // "Cancel" and Escape: the reader closes the sheet.
    Q_INVOKABLE void cancel();

    // The status line for a trimmed find and its line count, in the interface language.
    static QString statusOf(const QString& find, int matchCount);
    // Whether the trimmed pair may be applied: both given and different, and a line holds
    // the find or the pair is kept in the vocabulary.
    static bool applies(const QString& find, const QString& replacement, int matchCount,
                        bool remember);
    // A trimmed find long enough to be kept in the vocabulary (two characters).
    static bool remembers(const QString& find);

signals:
    void readerChanged();
    void findChanged();
    void replacementChanged();
    void rememberChanged();
    void stateChanged();
    void textsChanged();

private:
    // The find or the record changed: the preview is counted again.
    void recount();

    QPointer<RecordReaderModel> reader_;
    QString find_;
    QString replacement_;
    bool remember_ = false;
    int matchCount_ = 0;
};

} // namespace corvela
