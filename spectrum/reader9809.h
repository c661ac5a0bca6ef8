// The 9809 beamline format: a header of keyed lines (ring, monochromator,
// block table, column names, channel modes, offsets) followed by one data
// row per angle step: computed angle, observed angle (degrees), counting
// time, then the counter channels.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Column mode codes of the "Mode" line.
enum Mode9809 { modeI0 = 1, modeI = 2, modeFluo = 3 };

struct BlockRow9809
{
    double initAngle = 0.0;
    double finalAngle = 0.0;
    double step = 0.0;
    double time = 0.0;
    int count = 0;
};

struct Header9809
{
    bool is9809 = false;
    int headerLines = 0; // lines up to and including the "Offset" line
    QString title;
    QString started;
    QString ended;
    QString comment;
    QString ringEnergy;
    QString ringCurrentStart;
    QString ringCurrentEnd;
    QString monoCrystal;
    double dSpacing = 0.0; // Angstrom
    QString dSpacingUnit;
    double initialAngle = 0.0;
    QString initialAngleUnit;
    int repetitions = 0;
    int points = 0;
    int blocks = 0;
    bool angleAxisNot1 = false;
    QList<BlockRow9809> blockRows;
    QStringList columnNames;
    QList<int> modes; // one per counter channel
    QList<double> offsets;
};

struct Row9809
{
    QList<double> values; // every item of the data line
    double energy = 0.0;  // eV, from the observed angle
    bool valid = false;
};

// The first word after the first occurrence of `key` in `line`
// (case-sensitive), or an empty string when the key is not there.
QString firstWordAfter(const QString &line, const QString &key);

// Parses the header. Only the first line is read when it does not begin
// (after simplifying) with "9809".
Header9809 parseHeader9809(const QByteArray &bytes);

// Parses the header into `header` and returns the data rows (rows with
// fewer than 5 items are dropped), in file order. No rows when the bytes
// are not in the 9809 format. A line longer than kxtext::kMaxLineBytes ends
// the reading; its number goes to `tooLongLine` (0 when there is none).
QList<Row9809> read9809(const QByteArray &bytes, Header9809 &header, int *tooLongLine = nullptr);
