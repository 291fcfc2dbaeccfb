/*
 * Mounts a size-limited tmpfs over a folder and controls its free room through one filler file.
 * fill() grows that file, leave() shortens it and free() deletes it, so the three share a path and
 * depend on the mount having succeeded.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace corvela::test {
namespace {

QString fillerPath(const QString& at) {
    return at + QStringLiteral("/.filler");
}

} // namespace

SmallDisk::SmallDisk(QString at, std::size_t bytes) : at_(std::move(at)) {
    QDir().mkpath(at_);
    const QByteArray options = "mode=0700,size=" + QByteArray::number(qulonglong(bytes));
    if (::mount("tmpfs", QFile::encodeName(at_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH lets the unmount succeed even while a file in the folder is still open.
    if (mounted_) {
        ::umount2(QFile::encodeName(at_).constData(), MNT_DETACH);
    }
}

std::size_t SmallDisk::fill() {
    const int fd = ::open(QFile::encodeName(fillerPath(at_)).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return 0;
    }
    const std::vector<char> block(4096, 'f');
    std::size_t taken = 0;
    for (;;) {
        // A short write still counts; only a write that fails or takes nothing ends the loop. With
        // O_APPEND, a fill() after leave() goes on at the filler's end and returns just the newly
        // taken bytes.
        const ssize_t written = ::write(fd, block.data(), block.size());
        if (written <= 0) {
            break;
        }
        taken += static_cast<std::size_t>(written);
    }
    ::close(fd);
    return taken;
}

void SmallDisk::leave(std::size_t bytes) {
    QFile filler(fillerPath(at_));
    // With a filler of 8192 bytes, leave(4096) keeps 4096; asking for more than it holds empties
    // it.
    filler.resize(std::max<qint64>(0, filler.size() - static_cast<qint64>(bytes)));
}

void SmallDisk::free() {
    QFile::remove(fillerPath(at_));
}

bool SmallDisk::makeReadOnly() {
    // A remount replaces the mount's flags, so nosuid and nodev are given again.
    return mounted_ && ::mount("tmpfs", QFile::encodeName(at_).constData(), "tmpfs",
                               MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

} // namespace corvela::test
