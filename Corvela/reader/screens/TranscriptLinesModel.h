#pragma once

#include "binding/ListModel.h"
#include "records/TranscriptRecord.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <set>
#include <vector>

namespace corvela {

// One row of the transcript page.
struct TranscriptRow {
    int index = 0;
    bool heading = false;
    QString speaker;
    QString time;
    QString text;
    QString translation;
    bool highlighted = false;
    bool playing = false;
    bool picked = false;
    bool operator==(const TranscriptRow&) const = default;
};

// The transcript page's rows: one per line of the record, in order, each with its passage's
// heading when it starts one (the speaker, or "Speech" for a line without, and the heading's
// clock time when the record has times), its text and translation, and whether it is
// highlighted, under the playhead or picked. Main thread only.
class TranscriptLinesModel : public CORVELA_LIST_MODEL(TranscriptRow) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the transcript page")

public:
    enum Role {
        IndexRole = Qt::UserRole + 1,
        HeadingRole, // the line starts a passage
        SpeakerRole, // the heading's speaker text
        TimeRole,    // the heading's "HH:mm:ss", empty when the record has no times
        TextRole,
        TranslationRole, // empty when the line has none
        HighlightedRole,
        PlayingRole,
        PickedRole,
    };

    using ListModel::ListModel;

    QHash<int, QByteArray> roleNames() const override;

    // The rows of `record`, marked from the three sets (`playing` -1 for none).
    [[nodiscard]] static std::vector<TranscriptRow> rowsOf(const TranscriptRecord& record,
                                                           const std::set<int>& highlighted,
                                                           int playing,
                                                           const std::set<int>& picked);

protected:
    QVariant roleData(const TranscriptRow& row, int role) const override;
};

} // namespace corvela
