/*
 * Reads 9809 text in two passes over the same bytes. The first parses the header for the lattice
 * spacing, the channel modes and the number of lines it takes up; the second skips that many lines
 * and turns the rest into rows, each with an energy worked out from its angle. The header's line
 * count links the passes, so header code that consumes a line must also count it.
 */
#include "spectrum/reader9809.h"

#include "spectrum/textlines.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Items of a header line: simplified, split at white space.
QStringList items(const QString &line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // A blank line still gives one empty item, which is why parseHeader can take the first item
    // unchecked.
    return line.simplified().split(blanks);
}

QString item(const QStringList &list, int i)
{
    // An item past the end reads as empty, and so as 0 in the numeric forms; a short header line
    // leaves defaults instead of failing.
    return i < list.size() ? list.at(i) : QString();
}

double itemDouble(const QStringList &list, int i)
{
    return item(list, i).toDouble();
}

int itemInt(const QStringList &list, int i)
{
    return item(list, i).toInt();
}

// Reads the header from `lines`, leaving the reader after the last line
// it consumed.
Header9809 parseHeader(kxtext::LineReader &lines)
{
    Header9809 h;
    h.title = lines.readLine();
    if (!h.title.simplified().startsWith(QLatin1String("9809")))
        return h;
    h.is9809 = true;

    const QStringList second = items(lines.readLine());
    h.started = QStringLiteral("%1 %2").arg(item(second, 1), item(second, 2));
    h.ended = QStringLiteral("%1 %2").arg(item(second, 4), item(second, 5));
    h.comment = lines.readLine();
    h.headerLines = 3;

    // Runs until the Offset line. Without one, the remaining lines all count as header and no data
    // rows are left.
    while (!lines.atEnd()) {
        const QString line = lines.readLine();
        const QStringList it = items(line);
        const QString key = it.first();
        if (key == QLatin1String("Ring")) {
            h.ringEnergy = item(it, 2);
            h.ringCurrentStart = item(it, 4);
            h.ringCurrentEnd = item(it, 7);
        }
        if (key == QLatin1String("Mono")) {
            h.monoCrystal = item(it, 2);
            h.dSpacing = itemDouble(it, 4);
            h.dSpacingUnit = item(it, 5);
            h.initialAngle = itemDouble(it, 8);
            h.initialAngleUnit = item(it, 9);
            // The line after "Mono" holds repetitions and points and is not
            // looked at for keys.
            const QString next = lines.atEnd() ? QString() : lines.readLine();
            // Two are counted even if Mono is the last line; the skip in read9809 stops at the end
            // of the data.
            h.headerLines += 2;
            h.repetitions = firstWordAfter(next, QStringLiteral("Repetition=")).toInt();
            h.points = firstWordAfter(next, QStringLiteral("Points=")).toInt();
        } else {
            h.headerLines += 1;
        }
        if (key == QLatin1String("Param")) {
            // Also true when the line has no "angle axis" at all, since an empty word differs from
            // "(1)".
            h.angleAxisNot1 = firstWordAfter(line, QStringLiteral("angle axis")) != QLatin1String("(1)");
            h.blocks = firstWordAfter(line, QStringLiteral("Block = ")).toInt();
        }
        // Needs the count from an earlier Param line; without it the block rows pass through the
        // loop as ordinary lines, still counted.
        if (key == QLatin1String("Block") && h.blocks > 0) {
            // Counts the lines actually there, so that a block count larger
            // than the file cannot overflow the line count.
            for (int b = 0; b < h.blocks && !lines.atEnd(); ++b) {
                const QStringList row = items(lines.readLine());
                BlockRow9809 br;
                br.initAngle = itemDouble(row, 1);
                br.finalAngle = itemDouble(row, 2);
                br.step = itemDouble(row, 3);
                br.time = itemDouble(row, 4);
                br.count = itemInt(row, 5);
                h.blockRows.append(br);
                h.headerLines += 1;
            }
        }
        if (key.startsWith(QLatin1String("Angle")))
            h.columnNames = it.mid(3);
        // The first three items are passed over, so modes[k] belongs to column k + 3 of a data
        // row, as computeMu9809 reads it. A later Mode line replaces the list.
        if (key == QLatin1String("Mode") && it.size() > 3) {
            h.modes.clear();
            for (int i = 3; i < it.size(); ++i)
                h.modes.append(it.at(i).toInt());
        }
        if (key == QLatin1String("Offset")) {
            h.offsets.clear();
            for (int i = 3; i < it.size(); ++i)
                h.offsets.append(it.at(i).toDouble());
            break;
        }
    }
    return h;
}

// Energy of the observed angle (degrees) for lattice spacing d (Angstrom).
double energyOf(double dSpacing, double angle)
{
    // Bragg's law, in eV: a spacing of 2 at 30 degrees gives 12398.42 / (2 * 2 * 0.5), about
    // 6199.2. A zero angle or spacing gives infinity, a row that computeMu9809 leaves out.
    return 12398.424360742056 / (2.0 * dSpacing * std::sin(angle / 180.0 * 3.141592653589793));
}

} // namespace

QString firstWordAfter(const QString &line, const QString &key)
{
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return QString();
    // Simplifying drops blanks after the key, so "Points=  500 x" gives "500".
    const QString rest = line.mid(at + key.size()).simplified();
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    return blank < 0 ? rest : rest.left(blank);
}

Header9809 parseHeader9809(const QByteArray &bytes)
{
    kxtext::LineReader lines(bytes);
    return parseHeader(lines);
}

QList<Row9809> read9809(const QByteArray &bytes, Header9809 &header, int *tooLongLine)
{
    QList<Row9809> rows;
    kxtext::LineReader lines(bytes);
    header = parseHeader(lines);
    if (tooLongLine)
        *tooLongLine = lines.lineTooLong();
    if (!header.is9809 || lines.lineTooLong() > 0)
        return rows;

    // The data rows follow the header's lines, counted again from the start.
    kxtext::LineReader data(bytes);
    for (int i = 0; i < header.headerLines && !data.atEnd(); ++i)
        data.readBytes();
    // Rows hold as many values as the row before, nearly always: one
    // allocation each.
    qsizetype valuesPerRow = 8;
    rows.reserve(bytes.size() / 64);
    while (!data.atEnd()) {
        Row9809 row;
        row.values.reserve(valuesPerRow);
        const kxtext::Bytes line = data.readBytes();
        if (kxtext::isAscii(line)) {
            const char *p = line.begin;
            double value = 0.0;
            while (kxtext::nextNumber(p, line.end, value))
                row.values.append(value);
        } else {
            // An item that is no number becomes 0 here, so the values after it keep their columns.
            for (const QString &item : items(kxtext::LineReader::decode(line)))
                row.values.append(item.toDouble());
        }
        // Drops blank and short lines; it also guarantees that the angle at index 1 exists.
        if (row.values.size() < 5)
            continue;
        valuesPerRow = row.values.size();
        row.energy = energyOf(header.dSpacing, row.values.at(1));
        row.valid = true;
        rows.append(std::move(row));
    }
    if (tooLongLine)
        *tooLongLine = data.lineTooLong();
    return rows;
}
