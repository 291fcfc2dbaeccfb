#pragma once

#include "shell/IntentFailure.h"

#include <QString>

namespace corvela {

// A shortcut action's failure with the text its caller is shown: the failure's own text, or
// one that says more (the name check's text for a refused project, the capture's error for a
// start that could not listen). Pure value.
struct IntentError {
    IntentFailure failure;
    QString text;

    IntentError(IntentFailure failure) : failure(failure), text(intentFailureText(failure)) {}
    IntentError(IntentFailure failure, QString text) : failure(failure), text(std::move(text)) {}
};

} // namespace corvela
