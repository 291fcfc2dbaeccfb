/*
 * Runs the knowledge screens against a real engine: helpers lay files out under the knowledge base
 * root, have the base read them, and load one QML screen that the remaining helpers click, type
 * into and query. load() has to come before those screen helpers, because they dereference the
 * screen pointer without a check.
 */
#include "KnowledgeHome.h"

#include "WaitUntil.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "settings/Settings.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>

namespace corvela::test {

void KnowledgeHome::SetUp() {
    L10n::setLang("en");
}

void KnowledgeHome::TearDown() {
    // The screen was handed a pointer to the engine, so it goes first and no QML reacts while the
    // session is being ended.
    screen.reset();
    endGatedSession(engine, *recognizers);
}

void KnowledgeHome::startSession(const QString& project) {
    startGatedSession(engine, *recognizers, project);
}

void KnowledgeHome::project(const QString& name) {
    // createProject returns something that tests true on failure, hence the false expected here.
    EXPECT_FALSE(engine.knowledge().createProject(name));
}

void KnowledgeHome::write(const QString& project, const QString& relative,
                          const QByteArray& bytes) {
    const QString path = engine.knowledge().kbRoot() + u'/' + project + u'/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString KnowledgeHome::read(const QString& project, const QString& relative) {
    QFile file(engine.knowledge().kbRoot() + u'/' + project + u'/' + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void KnowledgeHome::relist() {
    engine.knowledge().kb()->reindex();
    engine.knowledge().refreshKnowledgeBase();
}

QQuickItem* KnowledgeHome::load(const QString& type, QVariantMap properties, QSize size) {
    properties.insert(QStringLiteral("engine"), QVariant::fromValue(&engine));
    // On a second load the new screen is built before the old one is released.
    screen = std::make_unique<Screen>(QStringLiteral("Pelnor.Knowledge"), type, properties, size);
    if (!screen->ready()) {
        return nullptr;
    }
    screen->settle();
    return screen->root();
}

void KnowledgeHome::switchLanguage(const QString& lang) {
    engine.services().settings->setValue("defaultLanguage", lang);
    engine.applyAiSettings();
}

void KnowledgeHome::grab(const QString& name) {
    screen->grab(QStringLiteral("knowledge"), name,
                 [this](const QString& lang) { switchLanguage(lang); });
}

bool KnowledgeHome::shown(const QString& name) const {
    const QList<QQuickItem*> found = screen->findAll(name);
    // Exactly one item must carry the name: none or a duplicate both count as not shown.
    return found.size() == 1 && found.front()->isVisible();
}

bool KnowledgeHome::appears(const QString& name) const {
    return screen->appears(name);
}

void KnowledgeHome::typeInto(const QString& field, const QString& text) {
    ASSERT_TRUE(screen->click(field));
    screen->type(text);
    screen->settle();
}

} // namespace corvela::test
