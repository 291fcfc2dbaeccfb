#pragma once

#include "platform/translation/ApertiumTranslation.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>

#include <deque>
#include <memory>

namespace corvela {

// A session of ApertiumTranslation: prepare() picks the installed mode of the pair (the
// only installed pair into the target when the source is to be detected) and starts one
// pipeline that translates every line of the session, since starting it costs far more than
// a line does. The pipeline is the mode's own, as `apertium-wblank-mode -z` writes it out
// from the mode file in Apertium's data folder ($APERTIUM_DATADIR, else /usr/share/apertium),
// with every stage flushing on a NUL; the `apertium` command itself would hold each answer
// back until more input comes. Each text goes in escaped as the stream format wants it and
// ended by a NUL, and the answers come back in the same order, each ended by a NUL. A
// pipeline that has died is started again for the next line; cancel() kills it, with every
// process of it, so that a hung one never answers a later line. Main thread only.
class ApertiumSession final : public OnDeviceTranslationSession {
public:
    ApertiumSession(QString program, std::optional<QString> source, QString target);
    ~ApertiumSession() override;

    QCoro::Task<std::expected<void, QString>> prepare() override;
    pelnor::Future<QString, QString> translate(const QString& text) override;
    void cancel() override;

    // The process id of the running pipeline; 0 when none runs.
    [[nodiscard]] qint64 processId() const;

    // A text as the pipeline reads it: the stream format's reserved characters escaped, NULs
    // left out, then a line feed and the NUL that ends it.
    [[nodiscard]] static QByteArray streamLine(const QString& text);
    // The answers complete in what the pipeline wrote so far, each ended by a NUL, taken off
    // the front of `received`; each without its line feed and the escapes the pipeline
    // leaves in.
    [[nodiscard]] static QStringList takeAnswers(QByteArray& received);

private:
    void start();
    void stop();
    void read();
    void ended(int exitCode, QProcess::ExitStatus status);
    void failAll(const QString& why);

    QString program_;
    std::optional<QString> source_;
    QString target_;
    QString mode_;
    QString pipeline_; // the shell pipeline of the mode
    // Parent of the pipelines' process objects, so that none outlives the session.
    std::unique_ptr<QObject> processes_ = std::make_unique<QObject>();
    QProcess* process_ = nullptr;
    QByteArray received_;
    QByteArray errors_; // the end of the pipeline's standard error
    static constexpr qsizetype kKeptErrorBytes = 4096;
    std::deque<pelnor::Promise<QString, QString>> pending_;
};

} // namespace corvela
