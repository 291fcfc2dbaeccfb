#pragma once

#include "binding/ListModel.h"
#include "session/Engine.h"
#include "session/ai/AiConcern.h"
#include "session/live/CaptionControl.h"
#include "session/readiness/Readiness.h"
#include "session/readiness/ReadinessControl.h"

#include <QtQml/qqmlregistration.h>

// The controller's types as the screens' QML sees them (module Pelnor.Session), registered
// from outside so that the controller itself needs no QML. All are made by the program: a
// window is handed the one Engine, and reaches its parts as engine.<part>.
namespace corvela::qml {

struct EngineType {
    Q_GADGET
    QML_FOREIGN(corvela::Engine)
    QML_NAMED_ELEMENT(Engine)
    QML_UNCREATABLE("made by the program")
};

struct AiConcernType {
    Q_GADGET
    QML_FOREIGN(corvela::AiConcern)
    QML_NAMED_ELEMENT(AiConcern)
    QML_UNCREATABLE("made by the program")
};

struct CaptionControlType {
    Q_GADGET
    QML_FOREIGN(corvela::CaptionControl)
    QML_NAMED_ELEMENT(CaptionControl)
    QML_UNCREATABLE("made by the program")
};

struct ReadinessControlType {
    Q_GADGET
    QML_FOREIGN(corvela::ReadinessControl)
    QML_NAMED_ELEMENT(ReadinessControl)
    QML_UNCREATABLE("made by the program")
};

struct ReadinessType {
    Q_GADGET
    QML_FOREIGN(corvela::Readiness)
    QML_NAMED_ELEMENT(Readiness)
    QML_UNCREATABLE("made by the program")
};

// The base of every list model: its row count, for the models of all screens' modules.
struct RowModelType {
    Q_GADGET
    QML_FOREIGN(corvela::RowModel)
    QML_ANONYMOUS
};

} // namespace corvela::qml
