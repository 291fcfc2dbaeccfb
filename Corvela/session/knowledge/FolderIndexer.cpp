/*
 * Writes an index document for one folder of a project, using the language model to describe what
 * is in it. writeFolderIndex() compares the folder with a cache of earlier descriptions, lets
 * several workers describe what is new or changed, has writeOverview() compose an opening, and
 * stores the rendered text in the knowledge base. The workers share one Describing object without
 * a lock, because they touch it on the main thread, between waits. The indexer is held weakly and
 * tested after waits before its parts are used again.
 */
#include "session/knowledge/FolderIndexer.h"

#include "async/CoreAwait.h"
#include "kb/KnowledgeBase.h"
#include "knowledge/KbFolders.h"
#include "languages/Graphemes.h"
#include "languages/L10n.h"
#include "llm/LlmClient.h"
#include "records/RecordWriter.h"
#include "records/SavedRecord.h"
#include "runtime/Runtime.h"
#include "session/ErrorMessage.h"
#include "session/Services.h"
#include "session/ai/AiConcern.h"
#include "session/knowledge/FolderLinkControl.h"
#include "session/knowledge/FolderSummaries.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/SessionControl.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <memory>

namespace corvela {

namespace {

// Asks for the document's own language, unlike the prompts below, which are given one.
const QString kDocumentPrompt = QStringLiteral(
    "You write one entry of a folder index. An assistant reads the index to decide which "
    "document to open for a question. You get a document's path, its headings and its "
    "beginning. Reply with one or two sentences saying what the document covers and what it "
    "can answer: the subjects, components, names and figures in it. Write in the language of "
    "the document. No preamble, no Markdown, no quotes; at most 50 words or 90 Chinese "
    "characters.");

// The language is placed in the middle of a sentence, so it has to be a phrase that reads well
// after "in".
QString subfolderPrompt(const QString& language) {
    return QStringLiteral("You get the documents of one subfolder (path: what it covers). Reply "
                          "with one sentence in ") +
           language +
           QStringLiteral(" saying what this subfolder holds and what questions it answers. No "
                          "preamble, no Markdown; at most 40 words or 70 Chinese characters.");
}

// Asks for the paths exactly as given, so that the topic lines name documents that are in the
// index.
QString listOpeningPrompt(const QString& language) {
    return QStringLiteral("You write the opening of a folder index from the list of its "
                          "documents (path: what it covers). Write two parts in Markdown, in ") +
           language +
           QStringLiteral(": first, two to four sentences on what this folder is about and how "
                          "it is organised; then a short list of up to ten lines \"topic → "
                          "path\" for the questions someone is most likely to ask, using the "
                          "paths exactly as given. No heading, no preamble.");
}

// No list is asked for here, because writeOverview() adds the subfolder list itself.
QString subfolderOpeningPrompt(const QString& language) {
    return QStringLiteral("You write the opening of a folder index from its subfolders (path: "
                          "what it holds). Write two to four sentences in ") +
           language +
           QStringLiteral(" on what this folder is about and how it is organised. No heading, no "
                          "list, no preamble.");
}

bool chineseInterface() {
    return L10n::lang().startsWith(QStringLiteral("zh"));
}

// The phrase for the prompts: "zh-TW" or "zh-Hant" gives Traditional Chinese, "zh-CN" or plain
// "zh" Simplified. Other interfaces leave the choice to the descriptions, so the opening matches
// the lines below it.
QString indexLanguage() {
    const QString lang = L10n::lang();
    if (!lang.startsWith(QStringLiteral("zh"))) {
        return QStringLiteral("the language most of the descriptions are written in");
    }
    return lang.contains(QStringLiteral("Hant")) || lang.contains(QStringLiteral("TW")) ||
                   lang.contains(QStringLiteral("HK"))
               ? QStringLiteral("Traditional Chinese")
               : QStringLiteral("Simplified Chinese");
}

using Cache = FolderSummaries::Entries;

Cache readCache(const QString& path) {
    return FolderSummaries::decode(SavedRecord::readText(path).toUtf8());
}

void writeCache(const QString& path, const Cache& cache) {
    // The folder may not exist before the first index. A failed write is ignored since the cache
    // just saves requests: what is missing from it is described again in a later run.
    QDir().mkpath(QFileInfo(path).absolutePath());
    (void)RecordWriter::replaceFile(path, FolderSummaries::encode(cache));
}

// One request; a failure counts as an empty reply.
QCoro::Task<QString> ask(std::shared_ptr<pelnor::LlmClient> llm, QString system, QString user,
                         double seconds) {
    // The parameters are taken by value, so client and texts live in the coroutine's frame until
    // the reply is there.
    const auto reply =
        co_await awaitCore(llm->chat(system.toStdString(), user.toStdString(), seconds));
    co_return reply ? QString::fromStdString(*reply).trimmed() : QString();
}

// The documents still to describe, shared by the workers.
struct Describing {
    struct Document {
        QString name;
        qint64 size = 0;
    };
    std::vector<Document> documents;
    // Index of the next document to hand out. It moves on when a worker takes a document, while
    // done moves when one is finished, so done lags behind by the documents still in work.
    std::size_t next = 0;
    int done = 0;
    Cache cache;
};

} // namespace

FolderIndexer::FolderIndexer(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts) {}

namespace {

// Describes documents until none is left; each result is stored on the main thread as it
// comes.
QCoro::Task<> describeDocuments(QPointer<FolderIndexer> self, std::shared_ptr<Describing> run,
                                std::shared_ptr<pelnor::LlmClient> llm, QString folderPath,
                                qsizetype budget, std::function<void(int)> progress) {
    // Each worker runs this loop until the shared list is used up, so a slow document holds up one
    // worker and the others go on.
    while (self && run->next < run->documents.size()) {
        // Taking the document and moving the index happen without a wait between them, so two
        // workers cannot get the same one.
        const Describing::Document document = run->documents[run->next++];
        const QString path = folderPath + u'/' + document.name;
        // The file is read on another thread, so a large or slow one does not block the interface.
        auto read = co_await awaitCore(
            pelnor::spawn_blocking([path] { return SavedRecord::readText(path); }));
        const QString text = read ? *read : QString();
        QString entry;
        // A file that is blank or could not be read is not sent to the model; its entry stays
        // empty.
        if (!text.trimmed().isEmpty()) {
            QString reply;
            // An empty reply is tried again with a shorter sketch: a budget of 6000 gives 6000,
            // 3000 and 1500, one of 2200 gives 2200, 1100 and 550. The first reply with text ends
            // the tries.
            for (const int divisor : {1, 2, 4}) {
                reply =
                    co_await ask(llm, kDocumentPrompt,
                                 QStringLiteral("Path: ") + document.name + QStringLiteral("\n\n") +
                                     KbFolders::documentSketch(text, budget / divisor),
                                 FolderIndexer::kDocumentSeconds);
                if (!self) {
                    co_return;
                }
                if (!reply.isEmpty()) {
                    break;
                }
            }
            entry = KbFolders::excerpt(reply);
        }
        if (!self) {
            co_return;
        }
        // Stored even when the description is empty. writeFolderIndex() treats an empty summary
        // like a missing one, so the next run asks for it again.
        run->cache[document.name] = {document.size, entry};
        progress(++run->done);
    }
}

// The folder being indexed and how many of its documents were described in this run.
struct IndexedFolder {
    QString project;
    QString folder;
    int described = 0;
};

// The index's opening: written from the list of entries when the list fits the model's
// budget, else from one sentence per subfolder, which then follow it as a list. Empty when
// the indexer went away meanwhile.
QCoro::Task<QString> writeOverview(QPointer<FolderIndexer> self,
                                   std::shared_ptr<pelnor::LlmClient> llm,
                                   FolderLinkControl& folders, IndexedFolder place,
                                   std::vector<KbFolders::Entry> entries, qsizetype base) {
    QStringList listing;
    for (const KbFolders::Entry& entry : entries) {
        listing << entry.name + QStringLiteral(": ") + entry.text;
    }
    // base was fixed at the start of the run, but the API is asked about again here. A base of
    // 6000 gives 30000 with the API, and stays 6000 if the API has become unavailable since.
    const qsizetype limit = llm->api_available() ? 5 * base : base;
    const QString language = indexLanguage();
    QString overview;
    // The list that is measured is the text that would be sent, with names and line breaks counted
    // in.
    if (Graphemes::count(listing.join(u'\n')) <= limit) {
        overview = co_await ask(llm, listOpeningPrompt(language), listing.join(u'\n'),
                                FolderIndexer::kOpeningFromListSeconds);
    } else {
        const auto groups = KbFolders::subfolderGroups(entries, place.folder);
        QStringList sentences;
        QStringList bullets;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            QStringList lines;
            for (const KbFolders::Entry& entry : groups[i].entries) {
                lines << entry.name + QStringLiteral(": ") + entry.text;
            }
            QString reply;
            // A second try sends half as much of the subfolder's list, in case the length was what
            // kept a reply from coming.
            for (const int divisor : {1, 2}) {
                reply = co_await ask(llm, subfolderPrompt(language),
                                     Graphemes::first(lines.join(u'\n'), limit / divisor),
                                     FolderIndexer::kDocumentSeconds);
                // Tested before folders is used below, as that reference is relied on just while
                // the indexer exists.
                if (!self) {
                    co_return QString();
                }
                if (!reply.isEmpty()) {
                    break;
                }
            }
            const QString sentence = KbFolders::excerpt(reply);
            // The subfolder's name goes to the model even without a sentence, so the opening can
            // still mention it; the list for the reader leaves it out.
            sentences << groups[i].key + QStringLiteral(": ") + sentence;
            if (!sentence.isEmpty()) {
                bullets << QStringLiteral("- `") + groups[i].key + u'`' +
                               (chineseInterface() ? QStringLiteral("：") : QStringLiteral(": ")) +
                               sentence;
            }
            // The total counts the subfolders not yet finished, this one included. With 10
            // documents described and 3 subfolders, it shows 10 of 13, then 10 of 12, then 10 of
            // 11, where the last step stands for the opening.
            folders.setFolderWork(FolderLinkControl::FolderWork{
                .project = place.project,
                .folder = place.folder,
                .indexing = true,
                .done = place.described,
                .total = place.described + static_cast<int>(groups.size() - i)});
        }
        overview = co_await ask(llm, subfolderOpeningPrompt(language),
                                Graphemes::first(sentences.join(u'\n'), limit),
                                FolderIndexer::kDocumentSeconds);
        if (!self) {
            co_return QString();
        }
        if (!bullets.isEmpty()) {
            // Without a reply the list stands alone, and no blank lines are put before it.
            overview +=
                (overview.isEmpty() ? QString() : QStringLiteral("\n\n")) + bullets.join(u'\n');
        }
    }
    co_return overview;
}

} // namespace

QCoro::Task<> FolderIndexer::writeFolderIndex(QPointer<FolderIndexer> self, QString project,
                                              QString folder, bool rebuild) {
    if (!self) {
        co_return;
    }
    FolderLinkControl& folders = self->parts_.folders;
    KnowledgeControl& knowledge = self->parts_.knowledge;
    const std::shared_ptr<pelnor::LlmClient> llm = self->parts_.ai.llm();
    // Folder work already under way means another run is active, so this one gives way, as it does
    // to a session. There is no wait between this test and setFolderWork() below, so a second run
    // on the main thread cannot slip in between.
    if (!llm || !llm->available() || self->parts_.session.eventActive() || folders.folderWork()) {
        co_return;
    }
    const QString indexPath = folder + u'/' + KbFolders::indexFileName();
    auto run = std::make_shared<Describing>();
    for (const pelnor::KbFile& file : folders.folderFiles(project, folder)) {
        // The folder's own index is left out, or it would be described as one of its documents.
        if (QString::fromStdString(file.name) != indexPath) {
            run->documents.push_back(
                {QString::fromStdString(file.name), static_cast<qint64>(file.size)});
        }
    }
    if (run->documents.empty()) {
        co_return;
    }
    const QString cacheFile = folders.folderIndexSummaryFile(project, folder);
    // A rebuild starts from an empty cache, so every document counts as new.
    const Cache saved = rebuild ? Cache{} : readCache(cacheFile);
    run->cache = saved;
    std::vector<Describing::Document> toDescribe;
    for (const Describing::Document& document : run->documents) {
        // A document is described again when it is new, its size differs from the saved one, or
        // its last description came back empty. An entry saved at 2048 bytes is not reused for a
        // file that now has 2100.
        const auto cached = saved.find(document.name);
        if (cached == saved.end() || cached->second.size != document.size ||
            cached->second.summary.isEmpty()) {
            toDescribe.push_back(document);
        }
    }
    const bool indexExists = std::ranges::any_of(knowledge.kbFiles(), [&](const auto& file) {
        return QString::fromStdString(file.project) == project &&
               QString::fromStdString(file.name) == indexPath;
    });
    // With nothing to describe, every document has an entry, so the counts differ just when
    // entries of vanished documents are left over. Five entries for four documents mean that the
    // index still lists one that is gone, so it is written again.
    if (indexExists && toDescribe.empty() && saved.size() == run->documents.size()) {
        co_return;
    }
    // The index needs the full list, while the workers get the shorter one through run->documents.
    const std::vector<Describing::Document> all = run->documents;
    run->documents = toDescribe;
    const int n = static_cast<int>(toDescribe.size());
    // The one step beyond the n documents is the opening, so the work does not look finished while
    // that is being written.
    folders.setFolderWork(FolderLinkControl::FolderWork{
        .project = project, .folder = folder, .indexing = true, .done = 0, .total = n + 1});
    self->services_.logInfo(QStringLiteral("[kb] indexing folder %1 in %2: %3 of %4 documents to "
                                           "describe")
                                .arg(folder, project)
                                .arg(n)
                                .arg(all.size()));
    // Read once, so that all documents of this run are sketched with the same budget.
    const bool apiAtStart = llm->api_available();
    const qsizetype base = apiAtStart ? 6000 : 2200;
    const QString folderPath = knowledge.kbRoot() + u'/' + project;

    auto progress = [self, project, folder, n](int done) {
        // A worker can report after the indexer has gone, so the callback holds it weakly too.
        if (self) {
            self->parts_.folders.setFolderWork(FolderLinkControl::FolderWork{.project = project,
                                                                             .folder = folder,
                                                                             .indexing = true,
                                                                             .done = done,
                                                                             .total = n + 1});
        }
    };
    std::vector<QCoro::Task<>> workers;
    // A QCoro task starts running when it is created, so the workers are already busy side by side
    // before the first is awaited. With n = 0 none is started and the run goes straight to the
    // opening.
    for (int i = 0; i < std::min(n, kParallelRequests); ++i) {
        workers.push_back(describeDocuments(self, run, llm, folderPath, base, progress));
    }
    // Awaiting them in order costs no time, since one that has finished completes at once. The
    // cache is complete after the last one.
    for (QCoro::Task<>& worker : workers) {
        co_await worker;
    }
    if (!self) {
        co_return;
    }

    // Drops entries of documents that are no longer in the folder. The comparison of counts above
    // relies on this in the next run.
    std::erase_if(run->cache, [&](const auto& item) {
        return std::ranges::none_of(
            all, [&](const Describing::Document& document) { return document.name == item.first; });
    });
    // Written before the opening is asked for, so the descriptions are kept even if the run ends
    // during that request.
    writeCache(cacheFile, run->cache);

    std::vector<KbFolders::Entry> entries;
    // Documents without a description get an entry with empty text, and are counted as missing at
    // the end.
    for (const Describing::Document& document : all) {
        const auto cached = run->cache.find(document.name);
        entries.push_back(
            {document.name, cached == run->cache.end() ? QString() : cached->second.summary});
    }
    // Sorted before the opening is requested, so the model reads the documents in the order the
    // index uses.
    std::ranges::stable_sort(
        entries, [](const auto& a, const auto& b) { return KbFolders::pathOrder(a.name, b.name); });
    const QString overview =
        co_await writeOverview(self, llm, folders, {project, folder, n}, entries, base);
    if (!self) {
        co_return;
    }

    const QString text = KbFolders::renderIndex(
        folder, overview, entries,
        QDateTime::fromStdTimePoint(
            std::chrono::time_point_cast<std::chrono::milliseconds>(self->services_.clock->wall())),
        chineseInterface());
    // Stored under indexPath, the name by which the next run recognises that an index exists and
    // leaves it out of the documents.
    const auto stored = knowledge.kb()->add_document_as(
        project.toStdString(), indexPath.toStdString(), text.toStdString());
    if (!stored) {
        knowledge.setKbStatus(errorWording(stored.error()));
    } else {
        // Counts the entries with text, including those that came from the cache, not just the
        // ones described in this run.
        const auto described = std::ranges::count_if(
            entries, [](const KbFolders::Entry& entry) { return !entry.text.isEmpty(); });
        const auto total = static_cast<qsizetype>(entries.size());
        self->services_.logInfo(
            QStringLiteral("[kb] folder index written: %1, %2 of %3 documents described, "
                           "overview %4 chars")
                .arg(indexPath)
                .arg(described)
                .arg(total)
                .arg(Graphemes::count(overview)));
        // With 12 entries and 11 texts, 1 is missing and the singular wording is used. The index
        // is stored all the same, and the next run asks for the missing lines alone.
        if (described < total) {
            knowledge.setKbStatus(Wording::pair(
                QStringLiteral("「%@」的索引已生成；%@ 个文档 AI 没有给出说明，可以再生成一次"),
                total - described == 1
                    ? QStringLiteral("Index of %@ written; the AI gave no line for %@ document, "
                                     "try once more")
                    : QStringLiteral("Index of %@ written; the AI gave no line for %@ documents, "
                                     "try once more"),
                {folder, QString::number(total - described)}));
        }
    }
    // Cleared whether or not the index was stored; while it is set, the test at the start turns
    // further runs away.
    folders.setFolderWork(std::nullopt);
    knowledge.refreshKnowledgeBase();
    // Sent after the new document is stored and the list refreshed, so a listener finds the index
    // text in place. Qt signals are public functions, which lets this class emit another object's.
    emit knowledge.embeddingWanted();
}

} // namespace corvela
