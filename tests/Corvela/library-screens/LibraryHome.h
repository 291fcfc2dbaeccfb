#pragma once

#include "GatedSession.h"
#include "TempHome.h"
#include "session/Engine.h"

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace corvela::test {

// The library's list models on the whole controller in a temporary home: projects made
// through the knowledge base, files written into their folders the way a user or another
// program leaves them, and the knowledge base made to read them again.
class LibraryHome : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the project and returns its folder, ending in a slash.
    QString project(const QString& name);
    // Writes `bytes` at `relative` under the project's folder, making the folders between.
    void write(const QString& project, const QString& relative, const QByteArray& bytes);
    // The knowledge base reads the folders again and publishes its listing.
    void relist();
    // Starts a session filing into `project` on the gated recognizers; waits until it listens.
    void startSession(const QString& project);

    TempHome home;
    std::shared_ptr<GatedRecognizers> recognizers = std::make_shared<GatedRecognizers>();
    Engine engine{withRecognizers(home.services(), recognizers)};
};

// Every row's value of `role`, as text.
QStringList column(const QAbstractItemModel& model, int role);

} // namespace corvela::test
