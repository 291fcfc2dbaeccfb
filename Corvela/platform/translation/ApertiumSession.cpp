#include "platform/translation/ApertiumSession.h"

#include <QCoro/QCoroProcess>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>
#include <utility>

namespace corvela {
namespace {

// Characters that Apertium's stream format reserves; a backslash makes each plain text.
bool isReserved(QChar c) {
    return QStringView(u"\\^$@/<>[]{}").contains(c);
}

// An answer without its line feed and the escapes the pipeline leaves in. A word the pair
// drops (a subject pronoun) leaves its blank behind: at the start of the line, or doubled.
QString answerText(QByteArray answer) {
    if (answer.endsWith('\n')) {
        answer.chop(1);
    }
    const QString text = QString::fromUtf8(answer);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == u' ' && (out.isEmpty() || out.back() == u' ')) {
            continue;
        }
        out += text[i];
    }
    return out;
}

// The mode's pipeline with null flushing, or nothing when it cannot be read.
QCoro::Task<QString> pipelineOf(QString mode) {
    const QString writer = QStringLiteral("apertium-wblank-mode");
    if (QStandardPaths::findExecutable(writer).isEmpty()) {
        co_return QString();
    }
    const QString file =
        qEnvironmentVariable("APERTIUM_DATADIR", QStringLiteral("/usr/share/apertium")) +
        QStringLiteral("/modes/") + mode + QStringLiteral(".mode");
    QProcess process;
    process.start(writer, {QStringLiteral("-z"), file});
    co_await qCoro(process).waitForFinished(10'000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        co_return QString();
    }
    co_return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// NUL would end the line early; without the line feed the last full stop is lost.
QByteArray ApertiumSession::streamLine(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == QChar(u'\0')) {
            continue;
        }
        if (isReserved(c)) {
            escaped += u'\\';
        }
        escaped += c;
    }
    QByteArray line = escaped.toUtf8();
    line += '\n';
    line += '\0';
    return line;
}

QStringList ApertiumSession::takeAnswers(QByteArray& received) {
    QStringList answers;
    qsizetype from = 0;
    for (qsizetype end; (end = received.indexOf('\0', from)) >= 0; from = end + 1) {
        answers.append(answerText(received.sliced(from, end - from)));
    }
    // One move of what is left, however many answers came at once.
    received.remove(0, from);
    return answers;
}

ApertiumSession::ApertiumSession(QString program, std::optional<QString> source, QString target)
    : program_(std::move(program)), source_(std::move(source)), target_(std::move(target)) {}

ApertiumSession::~ApertiumSession() {
    stop();
    failAll(QStringLiteral("apertium stopped"));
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
    pipeline_ = co_await pipelineOf(mode_);
    if (pipeline_.isEmpty()) {
        const QString mode = std::exchange(mode_, QString());
        co_return std::unexpected(QStringLiteral("the Apertium mode %1 cannot be read").arg(mode));
    }
    start();
    co_return std::expected<void, QString>{};
}

pelnor::Future<QString, QString> ApertiumSession::translate(const QString& text) {
    pelnor::Promise<QString, QString> promise;
    if (mode_.isEmpty()) {
        promise.set(std::unexpected(QStringLiteral("the Apertium session is not prepared")));
        return promise.future();
    }
    if (text.trimmed().isEmpty()) {
        promise.set(text);
        return promise.future();
    }
    pending_.push_back(promise);
    if (process_ == nullptr) {
        start(); // fails the line at once when the program cannot be started
    }
    if (process_ != nullptr) {
        // The caption only ever reaches the pipeline as its standard input.
        process_->write(streamLine(text));
    }
    return promise.future();
}

void ApertiumSession::cancel() {
    if (!pending_.empty()) {
        stop();
        failAll(QStringLiteral("apertium stopped"));
    }
}

qint64 ApertiumSession::processId() const {
    return process_ == nullptr ? 0 : process_->processId();
}

void ApertiumSession::start() {
    stop();
    received_.clear();
    errors_.clear();
    process_ = new QProcess(processes_.get());
    QProcess* process = process_;
    // A group of its own, so that stopping it stops every stage of the pipeline.
    process->setUnixProcessParameters(QProcess::UnixProcessFlag::CreateNewSession);
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this] { read(); });
    // Only the end of what the stages complain about is kept, for the error of a failure.
    QObject::connect(process, &QProcess::readyReadStandardError, process, [this, process] {
        errors_ += process->readAllStandardError();
        errors_ = errors_.right(kKeptErrorBytes);
    });
    QObject::connect(
        process, &QProcess::finished, process,
        [this](int exitCode, QProcess::ExitStatus status) { ended(exitCode, status); });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [this, process](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart && process == process_) {
                             const QString why = process->errorString();
                             process_ = nullptr;
                             process->deleteLater();
                             failAll(QStringLiteral("apertium could not be started: ") + why);
                         }
                     });
    // The pipeline comes from the installed mode; its two parameters are the generator's
    // "no unknown-word marks" and no tagger option, as `apertium -u` passes them. The caption
    // never reaches the command line.
    process->start(QStringLiteral("bash"),
                   {QStringLiteral("-c"), pipeline_, QStringLiteral("apertium"),
                    QStringLiteral("-n"), QString()});
}

void ApertiumSession::stop() {
    if (process_ == nullptr) {
        return;
    }
    QProcess* process = std::exchange(process_, nullptr);
    process->disconnect();
    if (const qint64 pid = process->processId(); pid > 0) {
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
    }
    process->kill();
    // Killed, it ends at once; reaped here, it leaves no process behind.
    process->waitForFinished(2'000);
    process->deleteLater();
}

void ApertiumSession::read() {
    received_ += process_->readAllStandardOutput();
    for (const QString& answer : takeAnswers(received_)) {
        if (pending_.empty()) {
            continue; // the pipeline flushing as it ends
        }
        const auto promise = pending_.front();
        pending_.pop_front();
        promise.set(answer);
    }
}

void ApertiumSession::ended(int exitCode, QProcess::ExitStatus status) {
    read(); // what it answered before it ended still counts
    QProcess* process = std::exchange(process_, nullptr);
    errors_ += process->readAllStandardError();
    const QString error = QString::fromUtf8(errors_.right(kKeptErrorBytes)).trimmed();
    process->deleteLater();
    failAll(status == QProcess::NormalExit && exitCode != 0
                ? QStringLiteral("apertium failed (%1): %2").arg(exitCode).arg(error)
                : QStringLiteral("apertium stopped"));
}

void ApertiumSession::failAll(const QString& why) {
    // Taken first: a continuation may already ask for the next line.
    std::deque<pelnor::Promise<QString, QString>> failed = std::exchange(pending_, {});
    for (const auto& promise : failed) {
        promise.set(std::unexpected(why));
    }
}

} // namespace corvela
