#include "spectrum/xdi.h"

#include "comLib/numtext.h"
#include "comLib/safefile.h"
#include "spectrum/spectrum.h"

#include <QSet>

#include <algorithm>

namespace {

QString field(const QString &name, const QString &value)
{
    return QStringLiteral("# %1: %2\n").arg(name, value);
}

// A fitted region as "from to" in eV. A region open on one side (it takes
// every point below or above a limit) is written as far as the data go, not
// as the unbounded limit it was selected by.
QString range(const XafsSpectrum &s, const LineFit &line)
{
    double from = line.from;
    double to = line.to;
    if (!s.points.isEmpty()) {
        from = std::max(from, s.points.first().x());
        to = std::min(to, s.points.last().x());
    }
    return shortestNumber(from) + QLatin1Char(' ') + shortestNumber(to);
}

// The edge step: post-edge minus pre-edge line at the edge, both evaluated
// at the stored energy as normalisation evaluates them.
double edgeStep(const XafsSpectrum &s)
{
    return s.postLine.valueAt(s.e0) - s.preLine.valueAt(s.e0);
}

} // namespace

QByteArray normalisedXdi(const XafsSpectrum &s, const XdiFacts &facts)
{
    QString text = QStringLiteral("# XDI/1.0 %1\n").arg(facts.creator);
    text += field(QStringLiteral("Column.1"), QStringLiteral("energy eV"));
    text += field(QStringLiteral("Column.2"), QStringLiteral("norm"));
    text += field(QStringLiteral("Column.3"), QStringLiteral("mu"));
    if (!facts.element.isEmpty())
        text += field(QStringLiteral("Element.symbol"), facts.element);
    if (!facts.edge.isEmpty())
        text += field(QStringLiteral("Element.edge"), facts.edge);
    if (!facts.source.isEmpty())
        text += field(QStringLiteral("Kestix.source"), facts.source);
    text += field(QStringLiteral("Kestix.e0_eV"), shortestNumber(s.e0));
    text += field(QStringLiteral("Kestix.edge_step"), shortestNumber(edgeStep(s)));
    text += field(QStringLiteral("Kestix.pre_edge_eV"), range(s, s.preLine));
    text += field(QStringLiteral("Kestix.post_edge_eV"), range(s, s.postLine));
    text += field(QStringLiteral("Kestix.method"), normalisationMethodName(s.normalisationMethod()));
    text += field(QStringLiteral("Kestix.shift_eV"), shortestNumber(s.dx));
    text += QStringLiteral("# ///\n");
    text += QStringLiteral("# energy norm mu\n");

    QByteArray bytes = text.toUtf8();
    const qsizetype n = std::min(s.points.size(), s.norm.points.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &raw = s.points.at(i);
        bytes += shortestNumber(raw.x() - s.dx).toLatin1();
        bytes += '\t';
        bytes += shortestNumber(s.norm.points.at(i).y()).toLatin1();
        bytes += '\t';
        bytes += shortestNumber(raw.y()).toLatin1();
        bytes += '\n';
    }
    return bytes;
}

bool saveNormalisedXdi(const QString &path, const XafsSpectrum &s, const XdiFacts &facts, QString *error)
{
    if (!s.normalised) {
        if (error)
            *error = QStringLiteral("not normalised");
        return false;
    }
    const WriteResult w = writeFileAt(path, normalisedXdi(s, facts));
    if (!w.ok && error)
        *error = w.error;
    return w.ok;
}

QStringList uniqueXdiNames(const QStringList &bases)
{
    QStringList names;
    QSet<QString> taken;
    for (const QString &given : bases) {
        // Identifiers and file names from outside: plain names only, so that
        // every file lands in the one folder.
        const QString plain = plainName(given);
        const QString base = plain.isEmpty() ? QStringLiteral("spectrum") : plain;
        QString name = base + QStringLiteral(".norm.xdi");
        for (int k = 2; taken.contains(name); ++k)
            name = QStringLiteral("%1-%2.norm.xdi").arg(base).arg(k);
        taken.insert(name);
        names.append(name);
    }
    return names;
}
