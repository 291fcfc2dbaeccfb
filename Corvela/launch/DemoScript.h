#pragma once

#include <QString>

#include <optional>
#include <vector>

// The built-in sample meeting of demo mode, in English or in Chinese: what the controller
// seeds at start-up so that the program can be shown without a microphone or a language
// model. Only "en" selects the English sample; every other language the Chinese one.
namespace corvela::Demo {

struct Script {
    struct Line {
        QString text;
        std::optional<QString> translation;
    };
    struct Question {
        QString question;
        QString answer;
        bool fromKb = false;
        // The heading of the knowledge document that answered it; empty when not from it.
        QString source;
    };

    // Translation target, also the language of the notes and records.
    QString target;
    QString project;
    std::vector<Line> lines;
    QString partial;
    QString notes;
    std::vector<Question> questions;
    QString kbDocName;
    QString kbDoc;
    QString recordName;
    QString record;
    QString location;
};

// One further record of the demo's projects.
struct SampleRecord {
    QString project;
    int daysAgo = 0;
    // "HHmm".
    QString time;
    QString title;
    QString summary;
};

Script script(const QString& language);
// Six entries; the first three belong to the script's project.
std::vector<SampleRecord> sampleRecords(const QString& language);
// The two speakers' display names, in the language spoken in the sample.
std::vector<QString> speakerNames(const QString& language);

} // namespace corvela::Demo
