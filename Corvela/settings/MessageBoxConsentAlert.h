#pragma once

#include "settings/ConsentAlert.h"

namespace corvela {

// The consent question as a standard message box: attached to the active window when one is
// visible, else modal for the whole application and brought to the front. Needs a
// QApplication; main thread only.
class MessageBoxConsentAlert final : public ConsentAlert {
public:
    QCoro::Task<bool> showAlert(QString message, QString informativeText) override;
};

} // namespace corvela
