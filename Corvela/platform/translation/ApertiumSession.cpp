#include "platform/translation/ApertiumSession.h"

#include <utility>

namespace corvela {

ApertiumSession::ApertiumSession(QString program, std::optional<QString> source, QString target)
    : program_(std::move(program)), source_(std::move(source)), target_(std::move(target)) {}

ApertiumSession::~ApertiumSession() {
    cancel();
}

QCoro::Task<std::expected<void, QString>> ApertiumSession::prepare() {
    const auto installed = co_await ApertiumTranslation::pairs(program_);
    mode_ = ApertiumTranslation::modeFor(installed, source_, target_);
    if (mode_.isEmpty()) {
        co_return std::unexpected(
            source_
                ? QStringLiteral("no installed Apertium pair for %1 to %2").arg(*source_, target_)
                : QStringLiteral("no single installed Apertium pair into %1 to detect the "
                                 "source language from")
                      .arg(target_));
    }
    co_return std::expected<void, QString>{};
}

pelnor::Future<QString, QString> ApertiumSession::translate(const QString& text) {
    pelnor::Promise<QString, QString> promise;
    if (mode_.isEmpty()) {
        promise.set(std::unexpected(QStringLiteral("the Apertium session is not prepared")));
        return promise.future();
    }
    // The process of the previous line, killed or done by now, goes with its replacement.
    cancel();
    process_ = std::make_unique<QProcess>();
    QProcess* process = process_.get();
    QObject::connect(
        process, &QProcess::finished, process,
        [process, promise](int exitCode, QProcess::ExitStatus status) {
            if (status == QProcess::NormalExit && exitCode == 0) {
                QString out = QString::fromUtf8(process->readAllStandardOutput());
                if (out.endsWith(u'\n')) {
                    out.chop(1);
                }
                promise.set(out);
            } else {
                const QString error = QString::fromUtf8(process->readAllStandardError()).trimmed();
                promise.set(std::unexpected(
                    status == QProcess::NormalExit
                        ? QStringLiteral("apertium failed (%1): %2").arg(exitCode).arg(error)
                        : QStringLiteral("apertium stopped")));
            }
        });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, promise](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             promise.set(
                                 std::unexpected(QStringLiteral("apertium could not be started: ") +
                                                 process->errorString()));
                         }
                     });
    // Fixed arguments; the caption only ever reaches the program as its standard input.
    process->start(program_, {QStringLiteral("-u"), mode_});
    process->write(text.toUtf8());
    process->closeWriteChannel();
    return promise.future();
}

void ApertiumSession::cancel() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
    }
}

} // namespace corvela
