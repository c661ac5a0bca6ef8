#include "spectrum/xdi.h"

#include "comLib/numtext.h"
#include "spectrum/spectrum.h"

#include <QSaveFile>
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

// The settings a user fixed, as header fields.
QString settingFields(const NormalisationParameters &p)
{
    QString text;
    if (p.hasE0())
        text += field(QStringLiteral("Kestix.e0_set_eV"), shortestNumber(p.e0Ev));
    if (p.hasPre())
        text += field(QStringLiteral("Kestix.pre_edge_set_eV"),
                      shortestNumber(p.preFromEv) + QLatin1Char(' ') + shortestNumber(p.preToEv));
    if (p.hasPost())
        text += field(QStringLiteral("Kestix.post_edge_set_eV"),
                      shortestNumber(p.postFromEv) + QLatin1Char(' ') + shortestNumber(p.postToEv));
    if (p.hasStep())
        text += field(QStringLiteral("Kestix.edge_step_set"), shortestNumber(p.edgeStep));
    return text;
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
    text += field(QStringLiteral("Kestix.e0_eV"), shortestNumber(s.e0 - s.dx));
    text += field(QStringLiteral("Kestix.edge_step"), shortestNumber(s.edgeStep()));
    text += field(QStringLiteral("Kestix.pre_edge_eV"), range(s, s.preLine));
    text += field(QStringLiteral("Kestix.post_edge_eV"), range(s, s.postLine));
    text += field(QStringLiteral("Kestix.method"), normalisationMethodName(s.normalisationMethod()));
    text += field(QStringLiteral("Kestix.pre_edge_line"), s.preLine.formName());
    text += field(QStringLiteral("Kestix.post_edge_line"), s.postLine.formName());
    text += settingFields(s.normalisationParameters());
    text += field(QStringLiteral("Kestix.shift_eV"), shortestNumber(s.dx));
    if (s.calibrationShiftEv != 0.0)
        text += field(QStringLiteral("Kestix.calibration_shift_eV"), shortestNumber(s.calibrationShiftEv));
    for (const auto &extra : facts.fields)
        text += field(extra.first, extra.second);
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(normalisedXdi(s, facts));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QStringList uniqueXdiNames(const QStringList &bases)
{
    QStringList names;
    QSet<QString> taken;
    for (const QString &base : bases) {
        QString name = base + QStringLiteral(".norm.xdi");
        for (int k = 2; taken.contains(name); ++k)
            name = QStringLiteral("%1-%2.norm.xdi").arg(base).arg(k);
        taken.insert(name);
        names.append(name);
    }
    return names;
}
