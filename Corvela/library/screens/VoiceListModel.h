#pragma once

#include "binding/ListModel.h"
#include "session/speakers/VoiceControl.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// The voices the program remembers across every project, one row per name in the order of
// the voiceprint file: its takes, seconds of speech, device, the project it was learned in
// and its newest take. Made again from the controller whenever the library changes. Main
// thread only.
class VoiceListModel : public CORVELA_LIST_MODEL(VoiceControl::VoiceSummary) {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the voiceprints page")

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        DetailsRole,    // "3 take(s), 42 s of speech · from USB Mic · learned in Apollo · …"
        MenuLabelRole,  // "Actions for Ana"
        ObjectNameRole, // "voice-" + the name
    };

    explicit VoiceListModel(VoiceControl& voices, QObject* parent = nullptr);

    void refresh();
    QHash<int, QByteArray> roleNames() const override;

    // A voice's details line in the interface language.
    [[nodiscard]] static QString details(const VoiceControl::VoiceSummary& voice);

protected:
    QVariant roleData(const VoiceControl::VoiceSummary& voice, int role) const override;

private:
    VoiceControl& voices_;
};

} // namespace corvela
