/*
 * Fills the application with sample content for a demo launch, using the same controllers as real
 * use. seed() writes the settings first, then the projects and their documents, and stops there
 * unless the session screen is asked for. In that case seedLiveSession() resets the session and
 * fills in captions, notes, answers, meter levels and a running meeting. Both take their content
 * from the Demo script for the given language, and times come from the services' clock.
 */
#include "session/DemoSeeding.h"

#include "languages/L10n.h"
#include "launch/Demo.h"
#include "launch/DemoScript.h"
#include "recognition/CaptionModel.h"
#include "session/Services.h"
#include "session/ai/AiConcern.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/AudioControl.h"
#include "session/live/CaptionControl.h"
#include "session/live/RecognizerControl.h"
#include "session/live/SessionControl.h"
#include "session/notes/NotesControl.h"
#include "session/records/RecordsControl.h"
#include "session/translation/TranslationControl.h"
#include "settings/Settings.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace corvela {

namespace {

// Knowledge-base failures while seeding are ignored: the demo shows what could be made.
void addDocument(pelnor::KnowledgeBase& kb, const QString& project, const QString& name,
                 const QString& content) {
    (void)kb.add_document_as(project.toStdString(), name.toStdString(), content.toStdString());
}

QString sampleMarkdown(const Demo::SampleRecord& sample, const QString& date) {
    // The time is four digits without a colon: "0930" becomes "09:30". Start and end are the same
    // moment, so a sample record has no length.
    const QString clock = sample.time.left(2) + u':' + sample.time.mid(2);
    // Both ends carry the date, as in every saved record: the record reader reads the time
    // line only in that form.
    const QString moment = date + u' ' + clock;
    return QStringLiteral("# ") + sample.title + QStringLiteral("\n\n- 项目 / Project: ") +
           sample.project + QStringLiteral("\n- 时间 / Time: ") + moment + QStringLiteral(" – ") +
           moment + QStringLiteral("\n\n## 笔记 / Notes\n\n- ") + sample.summary + u'\n';
}

} // namespace

void DemoSeeding::seed(const QString& language, const QStringList& arguments) {
    const Demo::Script script = Demo::script(language);
    Settings& settings = *services_.settings;
    settings.setValue(QStringLiteral("targetLanguage"), script.target);
    settings.setValue(QStringLiteral("defaultLanguage"), L10n::interfaceLanguage(script.target));
    // An "en" demo is set to recognize Chinese; any other language is set to recognize English.
    parts_.recognizer.setLanguage(language == u"en" ? QStringLiteral("zh-CN")
                                                    : QStringLiteral("en-US"));
    parts_.ai.applyAiSettings();

    KnowledgeControl& knowledge = parts_.knowledge;
    // The project is remembered only when it was missing before this call, so one that was already
    // there is not taken for the demo's own.
    if (ensureProject(script.project)) {
        demoProjectCreated_ = script.project;
    }
    knowledge.setTargetProject(script.project);
    // The reference is used for all the documents below, so the knowledge base must exist by now.
    pelnor::KnowledgeBase& kb = *knowledge.kb();
    addDocument(kb, script.project, script.kbDocName, script.kbDoc);
    addDocument(kb, script.project, script.recordName, script.record);

    const QDateTime now = QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(services_.clock->wall()));
    for (const Demo::SampleRecord& sample : Demo::sampleRecords(language)) {
        ensureProject(sample.project);
        // Days are counted back in seconds: daysAgo 2 is 172,800 seconds, so from 2026-03-04 the
        // date is 2026-03-02. The cast comes before the multiplication to keep it in 64 bits.
        // Date, time and title then form a name such as "2026-03-02 0930 Title.md", the pattern
        // record files are recognized by.
        const QString date =
            now.addSecs(-static_cast<qint64>(sample.daysAgo) * 86'400).toString(u"yyyy-MM-dd");
        addDocument(kb, sample.project,
                    date + u' ' + sample.time + u' ' + sample.title + QStringLiteral(".md"),
                    sampleMarkdown(sample, date));
    }

    // One project left empty by an earlier launch goes, so that the list shows the sample.
    knowledge.refreshKnowledgeBase();
    // The refresh above comes first so that the file counts include the documents just added;
    // otherwise a sample project could still look empty here. The script's own project is skipped
    // even when it has no files.
    for (const pelnor::KbProject& project : knowledge.kbProjects()) {
        if (QString::fromStdString(project.name) != script.project && project.files == 0) {
            (void)kb.delete_project(project.name);
            // At most one project is deleted per launch; further empty ones stay.
            break;
        }
    }
    knowledge.refreshKnowledgeBase();
    settings.setValue(QStringLiteral("lastProject"), script.project);

    // The other screens need no live session. They get translation switched on only with the
    // -demoStore flag, while the live session always switches it on.
    if (Demo::screen(arguments) != u"session") {
        if (Demo::hasFlag(QStringLiteral("-demoStore"), arguments)) {
            parts_.translation.setTranslateEnabled(true);
        }
        return;
    }
    seedLiveSession(language, arguments);
}

// Returns true when the project was missing and its creation was tried, false when it was already
// there. The names are read from the knowledge base itself, not from the controller's refreshed
// list. The outcome of the creation goes to setKbFailure().
bool DemoSeeding::ensureProject(const QString& name) {
    KnowledgeControl& knowledge = parts_.knowledge;
    const auto projects = knowledge.kb()->projects();
    const bool exists = std::ranges::any_of(projects, [&](const pelnor::KbProject& project) {
        return QString::fromStdString(project.name) == name;
    });
    if (exists) {
        return false;
    }
    knowledge.setKbFailure(knowledge.createProject(name));
    knowledge.refreshKnowledgeBase();
    return true;
}

void DemoSeeding::seedLiveSession(const QString& language, const QStringList& arguments) {
    const Demo::Script script = Demo::script(language);
    SessionControl& session = parts_.session;
    // Comes before anything is filled in, so that the reset cannot wipe the sample content.
    session.resetSession();
    parts_.records.setEventLocation(script.location);

    parts_.captions.editCaptions([&](CaptionModel& captions) {
        for (std::size_t i = 0; i < script.lines.size(); ++i) {
            const Demo::Script::Line& line = script.lines[i];
            // The id that commit() returns ties the translation and the speaker to this line; a
            // line without a translation keeps none.
            const int id = captions.commit(line.text);
            if (line.translation) {
                captions.setTranslation(id, *line.translation);
            }
            // With kSecondSpeakerEvery above 2, the lines at index 2, 2 + kSecondSpeakerEvery and
            // so on go to speaker 2, and the rest to speaker 1.
            captions.setSpeaker(id, static_cast<int>(i) % kSecondSpeakerEvery == 2 ? 2 : 1);
        }
        if (Demo::hasFlag(QStringLiteral("-demoStore"), arguments)) {
            const auto names = Demo::speakerNames(language);
            captions.speakerNames[1] = names[0];
            captions.speakerNames[2] = names[1];
        }
        // Shown after all the committed lines, as the sentence still being spoken.
        captions.showPartial(script.partial);
    });

    parts_.notes.setNotesMarkdown(script.notes);
    QStringList questions;
    std::vector<pelnor::QaItem> items;
    const QString kbText = script.kbDoc;
    for (const Demo::Script::Question& question : script.questions) {
        questions << question.question;
        pelnor::QaItem item;
        // Ids start at 1: the list is still empty for the first question, so it gets 0 + 1.
        item.id = static_cast<std::uint32_t>(items.size() + 1);
        item.question = question.question.toStdString();
        item.answer = question.answer.toStdString();
        item.fromKb = question.fromKb;
        item.status = "answered";
        // Only answers drawn from the knowledge base cite a source. Its excerpt is the last 80
        // characters of the sample document, or all of it when shorter.
        if (question.fromKb) {
            item.sources.push_back({.file = script.kbDocName.toStdString(),
                                    .project = script.project.toStdString(),
                                    .heading = question.source.toStdString(),
                                    .text = kbText.right(80).toStdString(),
                                    .score = kSourceScore});
        }
        items.push_back(std::move(item));
    }
    // The questions and the answered items come from one loop, so both lists have the same order
    // and length.
    parts_.notes.setQuestionsList(questions);
    parts_.notes.setQaItems(std::move(items));
    parts_.knowledge.showLiveChunks(kLiveChunks);
    session.setAsrEnabled(true);

    QList<float> levels;
    // A fixed formula, so each launch draws the same bars. Levels run from 0.15 to at most 0.9:
    // bar 0 is 0.15, as sin(0) is 0, and bar 1 is about 0.42.
    for (int i = 0; i < kMeterBars; ++i) {
        levels << static_cast<float>(
            std::abs(std::sin(0.37 * i)) * 0.75 * (std::abs(std::sin(1.3 * i)) * 0.6 + 0.4) + 0.15);
    }
    parts_.audio.meter().update(levels);

    // The tab argument counts from 1 and the workspace from 0: tab 3 selects index 2, and 0 or
    // less selects the first.
    session.setWorkspaceTab(std::max(Demo::tab(arguments) - 1, 0));
    session.setEventActive(true);
    // After the switch, which stamps the start with now.
    session.setMeetingStart(services_.clock->wall() -
                            std::chrono::seconds(static_cast<int>(kMeetingAgeSeconds)));
    parts_.translation.setTranslateEnabled(true);
    parts_.ai.showAvailable();
    services_.logInfo(QStringLiteral("[demo] seeded ") + language);
}

} // namespace corvela
