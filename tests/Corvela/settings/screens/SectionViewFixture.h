#pragma once

#include "session/Engine.h"
#include "settings/Settings.h"

#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

namespace corvela::test {

// A settings section's view on the whole controller in a temporary home, in English. The
// section's download, when one runs, has ended before the view and the controller go.
template <class Section> class SectionViewFixture : public ::testing::Test {
protected:
    // Makes the controller of `services` and loads the view `view` of Pelnor.Settings on it.
    void openView(Services services, const QString& view) {
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        settings = services.settings;
        models = services.modelStore;
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Settings"), view,
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())}},
            QSize(540, 0));
        ASSERT_TRUE(screen->ready());
    }
    void TearDown() override {
        if (screen) {
            EXPECT_TRUE(
                pelnor::test::waitUntil([this] { return !section()->downloadTask().running(); }));
        }
        screen.reset();
        engine.reset();
    }

    Section* section() const {
        return screen->root()->property("section").template value<Section*>();
    }
    QQuickItem* item(const char* name) const { return screen->find(QString::fromLatin1(name)); }
    bool shows(const char* name) const { return item(name)->isVisible(); }
    QString textOf(const char* name) const { return item(name)->property("text").toString(); }

    TempHome home;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<ModelStore> models;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Screen> screen;
};

} // namespace corvela::test
