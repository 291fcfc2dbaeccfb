#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace corvela {

// Asks the user whether meeting text may be sent to a service: a message, an explanation and
// the buttons "允许 / Allow" (the default) and "不允许 / Don't Allow". Main thread only.
class ConsentAlert {
public:
    virtual ~ConsentAlert() = default;
    // True exactly when the user chose Allow.
    virtual QCoro::Task<bool> showAlert(QString message, QString informativeText) = 0;
};

} // namespace corvela
