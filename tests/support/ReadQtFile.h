#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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

} // namespace pelnor::test
