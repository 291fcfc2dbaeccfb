#pragma once

#include "kb/KbFile.h"
#include "library/RecordDocument.h"

#include <QObject>
#include <QString>

#include <optional>

namespace corvela {

class Engine;

// The record reader's state for one saved record: the record parsed for reading, loaded
// again whenever the knowledge base's listing changes, and the corrections the reader hands
// to the session controller. A line edit is written only when the saved line still reads as
// the reader showed it; otherwise the edit is dropped and the record shown afresh. Main
// thread only.
class RecordReaderModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY documentChanged)
    Q_PROPERTY(QString title READ title NOTIFY documentChanged)

public:
    RecordReaderModel(Engine& engine, pelnor::KbFile file, QObject* parent = nullptr);

    [[nodiscard]] bool loaded() const { return doc_.has_value(); }
    // The record's title once loaded, else its file name's title.
    [[nodiscard]] QString title() const;
    [[nodiscard]] const std::optional<RecordDocument>& document() const { return doc_; }

    // Reads the record and its Markdown from disk and parses them.
    Q_INVOKABLE void loadDocument();

    // Writes the user's correction of line `index` (its text and translation) into the saved
    // record, through the record's lock, when the saved line's text still equals the shown
    // one; then shows the record as saved. False when nothing was written.
    bool editLine(int index, const QString& text, const std::optional<QString>& translation);

signals:
    void documentChanged();

private:
    Engine& engine_;
    pelnor::KbFile file_;
    std::optional<RecordDocument> doc_;
};

} // namespace corvela
