/*
 * Asks a yes-or-no question in a message box and gives the answer as a coroutine result, so the
 * event loop runs on while the user decides.
 */
#include "settings/MessageBoxConsentAlert.h"

#include "languages/L10n.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace corvela {

QCoro::Task<bool> MessageBoxConsentAlert::showAlert(QString message, QString informativeText) {
    QWidget* window = QApplication::activeWindow();
    // The box hangs on the active window only if that is visible and no modal widget is open;
    // otherwise it has no parent and blocks the whole application.
    const bool attached = window && window->isVisible() && !QApplication::activeModalWidget();
    auto box = std::make_unique<QMessageBox>(attached ? window : nullptr);
    box->setIcon(QMessageBox::Question);
    box->setText(message);
    box->setInformativeText(informativeText);
    QPushButton* allow =
        box->addButton(L10n::text(QStringLiteral("允许 / Allow")), QMessageBox::AcceptRole);
    box->addButton(L10n::text(QStringLiteral("不允许 / Don't Allow")), QMessageBox::RejectRole);
    box->setDefaultButton(allow);
    box->setWindowModality(attached ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    if (!attached) {
        box->raise();
        box->activateWindow();
    }
    co_await qCoro(box.get(), &QMessageBox::finished);
    // Any way of closing the box other than the allow button counts as no.
    co_return box->clickedButton() == allow;
}

} // namespace corvela
