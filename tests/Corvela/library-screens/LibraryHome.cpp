/*
 * Carries out the fixture's steps on a real engine: projects are created through the knowledge
 * base, while files are written straight to disk and stay unknown to it until relist().
 */
#include "LibraryHome.h"

#include "WaitUntil.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvela::test {

void LibraryHome::SetUp() {
    L10n::setLang("en");
}

void LibraryHome::TearDown() {
    endGatedSession(engine, *recognizers);
}

void LibraryHome::startSession(const QString& project) {
    startGatedSession(engine, *recognizers, project);
}

QString LibraryHome::project(const QString& name) {
    // The result converts to true on an error, so false means the project was made.
    EXPECT_FALSE(engine.knowledge().createProject(name));
    return engine.knowledge().kbRoot() + u'/' + name + u'/';
}

void LibraryHome::write(const QString& project, const QString& relative, const QByteArray& bytes) {
    const QString path = engine.knowledge().kbRoot() + u'/' + project + u'/' + relative;
    // Also covers a `relative` with subfolders; folders that exist already are no failure.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void LibraryHome::relist() {
    // The order matters: the folders are read again first, then the refreshed listing is published
    // to the models.
    engine.knowledge().kb()->reindex();
    engine.knowledge().refreshKnowledgeBase();
}

QStringList column(const QAbstractItemModel& model, int role) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) {
        // Booleans come out as "true" or "false", which lets tests compare any role as strings.
        values << model.data(model.index(row, 0), role).toString();
    }
    return values;
}

} // namespace corvela::test
