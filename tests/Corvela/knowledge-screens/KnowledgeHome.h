#pragma once

#include "GatedSession.h"
#include "Screen.h"
#include "TempHome.h"
#include "session/Engine.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace corvela::test {

// The knowledge screens on the whole controller in a temporary home: projects made through
// the knowledge base, files written into their folders the way a user or another program
// leaves them, and the screen loaded through the kit.
class KnowledgeHome : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the project.
    void project(const QString& name);
    // Writes `bytes` at `relative` under the project's folder, making the folders between.
    void write(const QString& project, const QString& relative, const QByteArray& bytes);
    // What the project's file holds on disk.
    QString read(const QString& project, const QString& relative);
    // The knowledge base reads the folders again and publishes its listing.
    void relist();

    // Loads `type` of Pelnor.Knowledge with the engine and `properties`; null on failure.
    QQuickItem* load(const QString& type, QVariantMap properties, QSize size);
    // The interface language switched the way the settings window switches it.
    void switchLanguage(const QString& lang);
    void grab(const QString& name);
    bool shown(const QString& name) const;
    // Waits until the item shows at full opacity (a dialog's content after its transition).
    [[nodiscard]] bool appears(const QString& name) const;
    // Types `text` into the field after giving it the focus with a click.
    void typeInto(const QString& field, const QString& text);

    // Starts a session filing into `project` on the gated recognizers; waits until it listens.
    void startSession(const QString& project);

    TempHome home;
    std::shared_ptr<GatedRecognizers> recognizers = std::make_shared<GatedRecognizers>();
    Engine engine{withRecognizers(home.services(), recognizers)};
    std::unique_ptr<Screen> screen;
};

} // namespace corvela::test
