#pragma once

#include "binding/ListModel.h"
#include "knowledge/KbSearch.h"

#include <QtQml/qqmlregistration.h>

namespace corvela {

// The full-text hits a project's page shows while the user searches: the first 60 hits of
// its search, each with its record's title, speaker, where it lies and its text with the
// query marked, and a header that counts all of them. Follows the search's announcements.
// Main thread only.
class SearchHitsModel : public CORVELA_LIST_MODEL(KbSearch::Hit) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString header READ header NOTIFY headerChanged)

public:
    static constexpr std::size_t kShown = 60;

    enum Role {
        TitleRole = Qt::UserRole + 1, // the record's title
        SpeakerRole,                  // empty for no speaker
        PlaceRole,                    // "transcript" or "notes"
        TextRole,                     // the hit's plain text
        MarkedTextRole,               // rich text: escaped, the query bold on a yellow ground
        ObjectNameRole,               // "hit-" + the row
        BeforeRole,                   // the line before the hit, empty for none
        AfterRole,                    // the line after it, empty for none
    };

    explicit SearchHitsModel(KbSearch& search, QObject* parent = nullptr);

    // "%@ places in the notes and transcripts" (one place in the singular), with the
    // number of all hits.
    [[nodiscard]] QString header() const;

    // The row's objectName needs its index; every other role comes from the hit.
    QVariant data(const QModelIndex& index, int role) const override;
    // The interface language changed: the header and where each hit lies are read again.
    void retranslate();
    QHash<int, QByteArray> roleNames() const override;

    // `text` as escaped rich text with every occurrence of `query` marked.
    [[nodiscard]] static QString markedText(const QString& text, const QString& query);

signals:
    void headerChanged();

protected:
    QVariant roleData(const KbSearch::Hit& hit, int role) const override;

private:
    void refresh();

    KbSearch& search_;
};

} // namespace corvela
