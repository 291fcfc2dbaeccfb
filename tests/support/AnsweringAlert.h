#pragma once

#include "settings/ConsentAlert.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace corvela::test {

// A consent question that answers as told and counts how often it was asked.
class AnsweringAlert final : public ConsentAlert {
public:
    QCoro::Task<bool> showAlert(QString, QString) override {
        ++asked;
        co_return allow;
    }
    bool allow = true;
    int asked = 0;
};

} // namespace corvela::test
