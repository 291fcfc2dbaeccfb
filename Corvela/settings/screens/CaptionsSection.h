#pragma once

#include "settings/screens/SettingsSection.h"
#include "settings/screens/SliderRows.h"

namespace corvela {

// The settings window's "字幕 / Captions" section: the caption overlay's background opacity
// and font size, and the opacity and height of the panel docked to it, each a slider whose
// value is stored at once. The overlay and the dock read these settings themselves and follow
// their changes. Main thread only.
class CaptionsSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::SliderRows* rows READ rows CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY textsChanged)

public:
    explicit CaptionsSection(QObject* parent = nullptr);
    ~CaptionsSection() override;

    SliderRows* rows() { return &rows_; }
    QString title() const;
    QString explanation() const;

    // A slider moved: its setting takes the value, put inside its range and on its step. An
    // unknown key does nothing.
    Q_INVOKABLE void setValue(const QString& key, double value);

protected:
    void attached() override;
    void settingChanged(const QString& key) override;
    void retranslate() override { rows_.retranslate(); }

private:
    void update();

    SliderRows rows_;
};

} // namespace corvela
