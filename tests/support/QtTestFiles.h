#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <stdexcept>

namespace pelnor::test {

// The whole file, for the Qt tests; a file that cannot be read gives the empty value, as the
// application's own reading does (a test that must tell the two apart checks that it exists).
inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same as UTF-8 text.
inline QString readText(const QString& path) {
    return QString::fromUtf8(readBytes(path));
}

// Writes `bytes` to `path`, making its folders; a file that cannot be written fails the test.
inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("could not write " + path.toStdString());
    }
}

// The same for UTF-8 text.
inline void writeText(const QString& path, const QString& text) {
    writeBytes(path, text.toUtf8());
}

} // namespace pelnor::test
