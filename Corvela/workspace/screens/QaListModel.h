#pragma once

#include "binding/ListModel.h"

#include "questions/QaItem.h"

#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace corvela {

// The live questions as rows, in the questions engine's order and keyed by their id, so a
// republished list changes its rows in place. Each row carries what its status shows: the
// answer area's kind and text, the trailing control, the sources section. Main thread only.
class QaListModel : public CORVELA_LIST_MODEL(pelnor::QaItem) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the questions panel")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        QuestionRole,
        AnswerRole, // the Markdown answer, for "answered"
        StatusRole,
        ManualRole,
        FromKbRole,
        FromLiveRole,
        AskedAtRole,
        QuoteShownRole, // the what-was-said button: not typed, and its moment is known
        // "answer", "reanswer", "progress" or "" (an unknown status)
        ControlRole,
        // The plain text under the question: "none", "waiting" and "failed"; empty otherwise.
        NoteRole,
        NoteFailedRole,
        // The answer button's tooltip, for "waiting" only.
        AnswerHelpRole,
        // "not from KB (general answer)" under an answer without sources and not from the
        // knowledge base; empty otherwise.
        GeneralNoteRole,
        SourcesTitleRole, // empty without sources or without an answer shown
        SourcesRole,      // [{title, text}] in the engine's order
    };

    explicit QaListModel(QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    // The engine's list as it now stands.
    void take(std::vector<pelnor::QaItem> items);
    // The interface language changed: the texts are read again.
    void retranslate();

    // The statuses answer all takes: "pending" and "failed".
    [[nodiscard]] static bool awaitsAnswer(const pelnor::QaItem& item);
    // The trailing control of a status (see ControlRole).
    [[nodiscard]] static QString control(const std::string& status);
    // "[n] project › file › heading", the heading left out when empty.
    [[nodiscard]] static QString sourceTitle(int number, const pelnor::Passage& passage);
    // "Sources (2)", with " · not from KB (general answer)" for a general answer.
    [[nodiscard]] static QString sourcesTitle(const pelnor::QaItem& item);

protected:
    QVariant roleData(const pelnor::QaItem& item, int role) const override;
};

} // namespace corvela
