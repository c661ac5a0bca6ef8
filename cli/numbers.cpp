// The number and input helpers the sub-commands share (declared in
// cli/commands.h).
#include "cli/commands.h"
#include "cli/output.h"

#include "comLib/boundedinput.h"
#include "comLib/numtext.h"
#include "spectrum/filetext.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

QString shortest(double v)
{
    return shortestNumber(v);
}

double keVInEv(double keV)
{
    if (!std::isfinite(keV))
        return keV * 1000.0;
    // The shortest decimal of the keV value in scientific form ("7.11326288e+00"),
    // its exponent raised by 3, read back: the double nearest to that decimal,
    // whose shortest form is the decimal itself for the table's values (a
    // value of 16 or 17 digits comes out as the nearest double in eV).
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, keV, std::chars_format::scientific);
    if (r.ec != std::errc())
        return keV * 1000.0;
    const QString text = QString::fromLatin1(buffer, int(r.ptr - buffer));
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    const int exponent = text.mid(e + 1).toInt() + 3;
    const QByteArray scaled = (text.left(e) + QStringLiteral("e%1").arg(exponent)).toLatin1();
    double ev = 0.0;
    const std::from_chars_result back = std::from_chars(scaled.constData(), scaled.constData() + scaled.size(), ev);
    if (back.ec != std::errc())
        return keV * 1000.0;
    return ev;
}

QString keVAsEv(double keV)
{
    return shortest(keVInEv(keV));
}

bool toNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

QString inputFileName(const QString &path)
{
    return path == QLatin1String("-") ? QStringLiteral("stdin") : QFileInfo(path).fileName();
}

bool readInputFile(const QString &path, QByteArray &bytes, QString &error)
{
    static bool stdinTaken = false;
    if (path != QLatin1String("-")) {
        // A regular file only (a FIFO or a device is refused, never waited
        // for), and at most kMaxDataTextBytes.
        if (!readFileBounded(path, kMaxDataTextBytes, bytes, error)) {
            error = reasonText(error);
            return false;
        }
        return true;
    }
    if (stdinTaken) {
        error = QStringLiteral("standard input was read already");
        return false;
    }
    stdinTaken = true;
    QFile file;
    if (!file.open(stdin, QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read standard input");
        return false;
    }
    if (!readBounded(file, kMaxDataTextBytes, bytes, error)) {
        error = reasonText(error);
        return false;
    }
    return true;
}
