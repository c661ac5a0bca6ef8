// Reading whole inputs with a bound: a file, standard input or any other
// stream is read up to a cap and refused beyond it, and only a regular file
// is taken where a file is named, so that /dev/zero, a FIFO that never
// gets a writer or a device cannot fill the memory or block the program.
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// "256 MiB", "64 KiB" or "100 bytes": a cap written for people.
QString byteSizeText(qint64 bytes);

// Which files readFileBounded takes.
enum class FileKinds {
    RegularOnly,    // regular files only ("not a regular file" for anything else)
    RegularOrStream // also a FIFO, a socket or a device (a pipe such as <(...), /dev/null), read as a stream
};

// Reads the file at `path` whole. False, with the reason in `error`, when
// there is no such file ("no such file"), it is a folder ("is a
// directory"), another kind than `kinds` takes ("not a regular file"), it
// cannot be opened or read (the system's reason), or it holds more than
// `maxBytes` ("larger than 256 MiB"; a stream such as /dev/zero is read up
// to the cap and refused there). Opening never waits: a FIFO without a
// writer reads as empty.
bool readFileBounded(const QString &path, qint64 maxBytes, QByteArray &bytes, QString &error,
                     FileKinds kinds = FileKinds::RegularOrStream);

// Reads `device` (standard input, a pipe) to its end, at most `maxBytes`:
// false with "more than N MiB" when it holds more, or with the device's
// reason when a read fails.
bool readBounded(QIODevice &device, qint64 maxBytes, QByteArray &bytes, QString &error);

// readBounded for a device that is expected to hold `expectedBytes` (a
// regular file's size): read in one piece when it does.
bool readBoundedSized(QIODevice &device, qint64 maxBytes, qint64 expectedBytes, QByteArray &bytes, QString &error);
