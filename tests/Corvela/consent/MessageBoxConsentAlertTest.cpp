/*
 * Checks that the consent question shown in a message box gives true for "Allow" and false for
 * "Don't Allow". The wait for the answer runs the event loop, so each test step first schedules a
 * press and then shows the alert; the timer finds the open box, records its texts and clicks the
 * button.
 */
#include "settings/MessageBoxConsentAlert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvela {
namespace {

class MessageBoxConsentAlertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt reads the platform name when the application object is made, so it must be set before
        // that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they are static and live as long as
        // it does.
        static int argc = 1;
        static char name[] = "test_consent_alert";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }

    // Presses the button with `text` on the message box once it is up.
    static void pressWhenShown(const QString& text, QString* shownText) {
        // A zero timer fires once the event loop runs, and sets itself again until a visible box
        // has the button. `shownText` must stay valid until then.
        QTimer::singleShot(0, [text, shownText] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    *shownText = box->text() + "|" + box->informativeText();
                    for (QAbstractButton* button : box->buttons()) {
                        if (button->text() == text) {
                            button->click();
                            return;
                        }
                    }
                }
            }
            pressWhenShown(text, shownText); // not up yet
        });
    }
};

TEST_F(MessageBoxConsentAlertTest, AllowAndDontAllowAnswerTheQuestion) {
    MessageBoxConsentAlert alert;
    QString shown;
    pressWhenShown("Allow", &shown);
    EXPECT_TRUE(QCoro::waitFor(alert.showAlert("Allow sending text to Kimi?", "Details")));
    EXPECT_EQ(shown, "Allow sending text to Kimi?|Details");
    pressWhenShown("Don't Allow", &shown);
    EXPECT_FALSE(QCoro::waitFor(alert.showAlert("Again?", "More")));
}

} // namespace
} // namespace corvela
