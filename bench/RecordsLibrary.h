#pragma once

// What the records library benchmarks share: one project folder of 5,000 meeting records, four
// a day from 2023-01-01, each with its 60-line transcript of three speakers. One transcript,
// the middle one, alone says "zeppelin".
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdlib>

namespace pelnor::bench {

constexpr int kLibraryRecords = 5000;

inline void writeLibraryFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::abort();
    }
}

// Writes the records and their transcripts into `project` and gives the records' file names,
// oldest first.
inline QStringList writeRecordsLibrary(const QString& project) {
    QDir().mkpath(project + QStringLiteral("/transcripts"));
    QStringList names;
    const QDate first(2023, 1, 1);
    for (int i = 0; i < kLibraryRecords; ++i) {
        const QDateTime at(first.addDays(i / 4), QTime(9 + i % 4, 0));
        const QString stem = at.toString(QStringLiteral("yyyy-MM-dd HHmm")) +
                             QStringLiteral(" Weekly review %1").arg(i);
        QByteArray record = "# Weekly review " + QByteArray::number(i) +
                            "\n\n- 项目 / Project: Weekly\n- 时间 / Time: " +
                            at.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toUtf8() +
                            "\n\n## 笔记 / Notes\n\n";
        for (int line = 0; line < 10; ++line) {
            record += "- item " + QByteArray::number(line) + ": the plan is agreed\n";
        }
        QByteArray transcript = "# Weekly review · 转写 / Transcript\n\n";
        for (int line = 0; line < 60; ++line) {
            transcript += "**S" + QByteArray::number(line % 3 + 1) + "** · 09:00:00  \n";
            transcript += "We went over line " + QByteArray::number(line) +
                          " of the launch and what marketing needs.\n\n";
        }
        if (i == kLibraryRecords / 2) {
            transcript += "**S1** · 10:00:00  \nThe zeppelin arrives on Friday.\n";
        }
        names << stem + QStringLiteral(".md");
        writeLibraryFile(project + u'/' + names.back(), record);
        writeLibraryFile(project + QStringLiteral("/transcripts/") + stem +
                             QStringLiteral(" 转写.md"),
                         transcript);
    }
    return names;
}

} // namespace pelnor::bench
