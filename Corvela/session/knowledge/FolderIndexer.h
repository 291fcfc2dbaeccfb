#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

namespace corvela {

class AiConcern;
class FolderLinkControl;
class KnowledgeControl;
class SessionControl;
struct Services;

// The index document of a linked folder ("<folder>/CORVELA.md"), written by the language
// model: one entry per document saying what it covers, an opening on the folder as a whole
// and, for a folder too large to describe in one request, one sentence per subfolder. The
// entries cost one request each, so they are kept per folder in "<data>/folder-index" and
// reused while a document's size stays the same.
//
// Main thread; at most four document requests run at once, and the model's replies are only
// ever stored as text of the index.
class FolderIndexer : public QObject {
    Q_OBJECT

public:
    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        KnowledgeControl& knowledge;
        FolderLinkControl& folders;
        AiConcern& ai;
        SessionControl& session;
    };

    static constexpr int kParallelRequests = 4;
    static constexpr double kDocumentSeconds = 60;
    static constexpr double kOpeningFromListSeconds = 120;

    FolderIndexer(Services& services, Parts parts, QObject* parent = nullptr);

    // Writes the folder's index; with `rebuild`, every document is described anew. Does
    // nothing without a language model, while a session runs or while other folder work
    // runs, and when the index is up to date. Its outcome shows in the project's documents,
    // in kbStatus and in the log.
    static QCoro::Task<> writeFolderIndex(QPointer<FolderIndexer> self, QString project,
                                          QString folder, bool rebuild);

private:
    Services& services_;
    Parts parts_;
};

} // namespace corvela
