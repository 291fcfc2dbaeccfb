#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

namespace corvela {

// This installation's key for the providers' verification signatures: kSize random bytes in
// a file of their own beside the settings file, readable and writable by the user alone
// (0600). The file never travels through the sync folder and its bytes are never logged, so
// a signature that did travel cannot be checked against guessed keys elsewhere.
//
// The secret is read, or made, on first need and then kept for the object's life. A file that
// is missing, cannot be read, is a link or does not hold exactly kSize bytes is replaced by a
// new secret: every signature stored before then reads as not checked. When no file can be
// written the secret lasts for this process only.
//
// Every member may be called from any thread.
class VerificationSecret {
public:
    static constexpr qsizetype kSize = 32;

    explicit VerificationSecret(QString filePath);

    // The secret's file in the folder of the settings file at `settingsFilePath`.
    static QString pathBeside(const QString& settingsFilePath);

    const QString& filePath() const { return filePath_; }
    QByteArray value() const;

private:
    QByteArray loadOrMake() const;

    QString filePath_;
    mutable QMutex mutex_;
    mutable QByteArray value_;
};

} // namespace corvela
