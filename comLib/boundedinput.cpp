#include "comLib/boundedinput.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cerrno>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 kChunkBytes = 1 << 20;      // the largest read
constexpr qint64 kFirstChunkBytes = 1 << 16; // the first read of a stream of unknown size

} // namespace

QString byteSizeText(qint64 bytes)
{
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

bool readBounded(QIODevice &device, qint64 maxBytes, QByteArray &bytes, QString &error)
{
    return readBoundedSized(device, maxBytes, 0, bytes, error);
}

bool readBoundedSized(QIODevice &device, qint64 maxBytes, qint64 expectedBytes, QByteArray &bytes, QString &error)
{
    bytes.clear();
    // The first read takes what is expected (and one byte more, which
    // tells a file that grew); later ones grow up to a chunk.
    qint64 chunk = expectedBytes > 0 ? expectedBytes + 1 : kFirstChunkBytes;
    while (true) {
        // One byte more than the cap tells a stream that holds more.
        const qint64 want = std::min(chunk, maxBytes + 1 - bytes.size());
        chunk = std::min(kChunkBytes, std::max(chunk, kFirstChunkBytes) * 2);
        const qsizetype at = bytes.size();
        bytes.resize(at + want);
        const qint64 n = device.read(bytes.data() + at, want);
        if (n < 0) {
            bytes.clear();
            error = device.errorString();
            return false;
        }
        bytes.resize(at + n);
        if (bytes.size() > maxBytes) {
            bytes.clear();
            error = QStringLiteral("more than %1").arg(byteSizeText(maxBytes));
            return false;
        }
        if (n == 0) // the end (reads of files and pipes wait for data)
            break;
    }
    if (bytes.capacity() - bytes.size() > 4096)
        bytes.squeeze();
    return true;
}

bool readFileBounded(const QString &path, qint64 maxBytes, QByteArray &bytes, QString &error, FileKinds kinds)
{
    bytes.clear();
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("no such file");
        return false;
    }
    if (info.isDir()) {
        error = QStringLiteral("is a directory");
        return false;
    }
    QFile file;
#if defined(Q_OS_UNIX)
    // Opened without waiting (a FIFO would wait for a writer) and looked at
    // as opened, so that nothing can be put in its place in between.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = qt_error_string(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = qt_error_string(errno);
        ::close(fd);
        return false;
    }
    const bool stream = !S_ISREG(st.st_mode);
    if (S_ISDIR(st.st_mode) || (stream && kinds == FileKinds::RegularOnly)) {
        ::close(fd);
        error = S_ISDIR(st.st_mode) ? QStringLiteral("is a directory") : QStringLiteral("not a regular file");
        return false;
    }
    // A pipe's reads wait for data again (its open did not wait for a
    // writer; without one it reads as empty).
    if (stream)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (st.st_size > maxBytes) {
        ::close(fd);
        error = QStringLiteral("larger than %1").arg(byteSizeText(maxBytes));
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = file.errorString();
        return false;
    }
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    if (file.size() > maxBytes) {
        error = QStringLiteral("larger than %1").arg(byteSizeText(maxBytes));
        return false;
    }
#endif
    // A file that grows while it is read is still held to the cap.
#if defined(Q_OS_UNIX)
    const qint64 expected = st.st_size;
#else
    const qint64 expected = file.size();
#endif
    if (!readBoundedSized(file, maxBytes, expected, bytes, error)) {
        if (error.startsWith(QLatin1String("more than")))
            error = QStringLiteral("larger than %1").arg(byteSizeText(maxBytes));
        return false;
    }
    return true;
}
