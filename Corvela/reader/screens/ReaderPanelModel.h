#pragma once

#include "reader/screens/OutlineListModel.h"
#include "reader/screens/QuestionListModel.h"
#include "reader/screens/RecordReaderModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <set>

namespace corvela {

// The reader's side panel: the outline or the questions of the shown record, the picked entry
// tinted in either, the answers the user opened (kept across reloads of the record), the
// sources' chips, and the copy of the list shown. A pick goes to the reader. The reader must
// outlive the panel. Main thread only.
class ReaderPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::RecordReaderModel* reader READ reader WRITE setReader NOTIFY readerChanged
                   REQUIRED)
    Q_PROPERTY(corvela::OutlineListModel* outline READ outline CONSTANT)
    Q_PROPERTY(corvela::QuestionListModel* questions READ questions CONSTANT)
    // The copy's title for the list shown, and whether that list has anything to copy.
    Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY stateChanged)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY stateChanged)

public:
    explicit ReaderPanelModel(QObject* parent = nullptr);

    RecordReaderModel* reader() const { return reader_; }
    void setReader(RecordReaderModel* reader);
    OutlineListModel* outline() { return &outline_; }
    QuestionListModel* questions() { return &questions_; }
    QString copyTitle() const;
    bool canCopy() const;

    Q_INVOKABLE void pick(int id, const QList<int>& lines);
    // Opens the question's answer, or closes it when open.
    Q_INVOKABLE void toggle(int id);
    // The chip `chip` of the question in row `row` was clicked.
    Q_INVOKABLE void openSource(int row, int chip);

signals:
    void readerChanged();
    void stateChanged();

private:
    void refresh();

    QPointer<RecordReaderModel> reader_;
    OutlineListModel outline_;
    QuestionListModel questions_;
    std::set<int> expanded_;
};

} // namespace corvela
