#pragma once

#include "binding/ListModel.h"
#include "knowledge/KbSearch.h"

#include <QtQml/qqmlregistration.h>

#include <vector>

namespace corvela {

// The knowledge pane's search hits, in the search's order: the file's name without ".md",
// its project, date and speaker, the kind of line, the lines around it and the matching line
// with the query set off. Main thread only.
class KbHitsModel : public CORVELA_LIST_MODEL(KbSearch::Hit) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the knowledge pane")

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        ProjectRole,
        DateRole,    // "" without a date
        SpeakerRole, // "" without a speaker
        KindRole,    // "transcript" or "record", in the interface language
        BeforeRole,
        AfterRole,
        MarkedRole, // the matching line as escaped rich text, the query bold on yellow
        RowNameRole,
    };

    using ListModel::ListModel;

    void show(std::vector<KbSearch::Hit> hits, const QString& query);
    void retranslate();

    // The hit's line as rich text: every character escaped, each occurrence of the query
    // bold on a translucent yellow.
    static QString marked(const QString& text, const QString& query);

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const KbSearch::Hit& hit, int role) const override;

private:
    QString query_;
};

} // namespace corvela
