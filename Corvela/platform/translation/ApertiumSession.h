#pragma once

#include "platform/translation/ApertiumTranslation.h"

#include <QProcess>

#include <memory>

namespace corvela {

// A session of ApertiumTranslation: prepare() picks the installed mode of the pair (the
// only installed pair into the target when the source is to be detected); translate() runs
// `apertium -u <mode>` on the text. Main thread only.
class ApertiumSession final : public OnDeviceTranslationSession {
public:
    ApertiumSession(QString program, std::optional<QString> source, QString target);
    ~ApertiumSession() override;

    QCoro::Task<std::expected<void, QString>> prepare() override;
    pelnor::Future<QString, QString> translate(const QString& text) override;
    void cancel() override;

private:
    QString program_;
    std::optional<QString> source_;
    QString target_;
    QString mode_;
    std::unique_ptr<QProcess> process_;
};

} // namespace corvela
