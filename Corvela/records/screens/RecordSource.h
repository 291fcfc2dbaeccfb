#pragma once

#include "records/TranscriptRecord.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace corvela {

// What an export menu exports: the screen that places the menu (the end form, the reader)
// gives the record as it stands at the moment it is asked, none while it has none. Main
// thread only.
class RecordSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a screen's view model")

public:
    using QObject::QObject;

    [[nodiscard]] virtual std::optional<TranscriptRecord> exportedRecord() const = 0;
};

} // namespace corvela
