#include "settings/VerificationSecret.h"

#include "settings/AppLog.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvela {
namespace {

const QString kFileName = QStringLiteral("verification-secret");

// The file's kSize bytes; none when it is missing, a link, unreadable or of another size.
std::optional<QByteArray> readSecret(const QByteArray& path) {
    // Non-blocking, so that a pipe put in its place cannot hold the caller.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    // One byte more than a secret, so that a longer file is told apart.
    QByteArray bytes(VerificationSecret::kSize + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += got;
    }
    ::close(fd);
    if (filled != VerificationSecret::kSize) {
        return std::nullopt;
    }
    bytes.truncate(filled);
    return bytes;
}

QByteArray randomSecret() {
    std::array<quint32, VerificationSecret::kSize / sizeof(quint32)> words{};
    // The system generator reads the operating system's secure source.
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return {reinterpret_cast<const char*>(words.data()), VerificationSecret::kSize};
}

// A new file (mkstemp makes it 0600) next to `path` holding `secret`, synchronised; its
// path, or none when it could not be written whole.
std::optional<QByteArray> writeTemporary(const QByteArray& path, const QByteArray& secret) {
    QByteArray temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    qsizetype written = 0;
    while (written < secret.size()) {
        const ssize_t put = ::write(fd, secret.constData() + written, secret.size() - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;
        }
        written += put;
    }
    const bool whole = written == secret.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !whole) {
        ::unlink(temporary.constData());
        return std::nullopt;
    }
    return temporary;
}

// Puts `secret` at `path` and gives the secret the file then holds: `secret`, or the one
// another instance made first when the file was `missing`; none when nothing was written.
std::optional<QByteArray> install(const QByteArray& path, const QByteArray& secret, bool missing) {
    const auto temporary = writeTemporary(path, secret);
    if (!temporary) {
        return std::nullopt;
    }
    if (missing) {
        // A link never replaces a file that another instance made meanwhile: its secret wins.
        const bool linked = ::link(temporary->constData(), path.constData()) == 0;
        ::unlink(temporary->constData());
        return linked ? std::optional(secret) : readSecret(path);
    }
    if (::rename(temporary->constData(), path.constData()) != 0) {
        ::unlink(temporary->constData());
        return std::nullopt;
    }
    return secret;
}

} // namespace

VerificationSecret::VerificationSecret(QString filePath) : filePath_(std::move(filePath)) {}

QString VerificationSecret::pathBeside(const QString& settingsFilePath) {
    return QFileInfo(settingsFilePath).absolutePath() + u'/' + kFileName;
}

QByteArray VerificationSecret::value() const {
    QMutexLocker lock(&mutex_);
    if (value_.isEmpty()) {
        value_ = loadOrMake();
    }
    return value_;
}

QByteArray VerificationSecret::loadOrMake() const {
    const QByteArray path = QFile::encodeName(filePath_);
    if (auto stored = readSecret(path)) {
        return *stored;
    }
    struct stat status{};
    const bool missing = ::lstat(path.constData(), &status) != 0 && errno == ENOENT;
    const QByteArray secret = randomSecret();
    if (auto kept = install(path, secret, missing)) {
        if (!missing) {
            appLog(QStringLiteral("I"),
                   QStringLiteral("[secrets] replaced an unreadable verification secret; "
                                  "providers need a new check"));
        }
        return *kept;
    }
    appLog(QStringLiteral("W"), QStringLiteral("[secrets] could not write the verification "
                                               "secret; provider checks last until the "
                                               "program ends"));
    return secret;
}

} // namespace corvela
