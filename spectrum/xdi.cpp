/*
 * Carries what a data file's header says about its measurement into the header of a new XDI file,
 * and writes a normalised spectrum under it. Reading starts at dataFileMetadata, which takes
 * either the 9809 or the XDI header and yields fields in one common spelling. Writing runs from
 * saveNormalisedXdi through normalisedXdi, which fills an XdiHeader, turns it into text and
 * appends the data rows, to writeOutputFile. Header and rows are built apart, so the column list
 * and the row values must stay in the same order.
 */
#include "spectrum/xdi.h"

#include "comLib/numtext.h"
#include "comLib/safefile.h"
#include "comLib/textutil.h"
#include "spectrum/columns.h"
#include "spectrum/reader9809.h"
#include "spectrum/spectrum.h"
#include "spectrum/textlines.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

// Used twice in a written header: before the program version in the first line, and as the family
// of the program's own fields.
const char *const kXdiNamespace = "kestixXAFS";

namespace {

// The dictionary families whose fields describe the measurement, spelled as
// the dictionary spells them.
const QStringList kCarriedFamilies = {QStringLiteral("Beamline"), QStringLiteral("Detector"),
                                      QStringLiteral("Facility"), QStringLiteral("Mono"),
                                      QStringLiteral("Sample"),   QStringLiteral("Scan")};

QString field(const QString &name, const QString &value)
{
    // Both texts go into one arg call, which substitutes in a single pass, so a "%1" inside the
    // value stays as it is. The name is not escaped; callers pass one that is fit for a header.
    return QStringLiteral("# %1: %2\n").arg(name, escapedText(value));
}

bool matches(const QString &pattern, const QString &text)
{
    // Finds the pattern anywhere in the text, so each pattern brings its own anchors. Those with
    // only a "^" check how the value begins and let further text follow.
    return QRegularExpression(pattern).match(text).hasMatch();
}

// A date and time as the dictionary writes them ("2002-03-16T18:27:34").
bool isTimestamp(const QString &value)
{
    // Not anchored at the end, so fractions of a second or a time zone may follow the seconds.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d\\d?)-(\\d\\d?)[Tt ](\\d\\d?):(\\d\\d):(\\d\\d)"));
    const QRegularExpressionMatch m = form.match(value);
    if (!m.hasMatch())
        return false;
    const int year = m.captured(1).toInt();
    // The pattern checks only the digits; QDate turns down days such as 30 February, and the
    // limits below an hour of 24 or a minute of 60.
    return year >= 1900 && QDate(year, m.captured(2).toInt(), m.captured(3).toInt()).isValid() &&
        m.captured(4).toInt() < 24 && m.captured(5).toInt() < 60 && m.captured(6).toInt() < 60;
}

// A d-spacing as a plain number of angstroms ("3.13550", "3.1355 A",
// "3.13477 || PV" with the address of the process variable it was read
// from); empty when the value is none.
QString dSpacingValue(const QString &value)
{
    // Cutting at "||" first leaves "3.13477" of "3.13477 || PV". An empty value still splits into
    // one empty word, so first() below has something to return, and that word fails as a number.
    const QStringList words = value.section(QLatin1String("||"), 0, 0).simplified().split(QLatin1Char(' '));
    if (words.size() > 2)
        return QString();
    if (words.size() == 2 &&
        !QStringList{QStringLiteral("A"), QStringLiteral("Å"), QStringLiteral("Angstrom"), QStringLiteral("Angstroms")}
             .contains(words.at(1), Qt::CaseInsensitive))
        return QString();
    bool ok = false;
    const double d = words.first().toDouble(&ok);
    // Returns the word as it was written, not the converted number, so the trailing zero of
    // "3.13550" is kept.
    return ok && std::isfinite(d) && d > 0 ? words.first() : QString();
}

// The value as the dictionary takes it for this field, or empty when it
// has not the dictionary's form (a reader would warn about it).
QString dictionaryValue(const QString &family, const QString &key, const QString &value)
{
    // Only the key is compared without regard to case. The family must already have the spelling
    // of kCarriedFamilies, which is why carriedField settles it before calling here.
    const QString k = key.toLower();
    if (family == QLatin1String("Mono") && k == QLatin1String("d_spacing"))
        return dSpacingValue(value);
    // The unit is required and must be set off by white space: "200 mA" passes, "200mA" gives an
    // empty value.
    if (family == QLatin1String("Facility") && k == QLatin1String("current"))
        return matches(QStringLiteral("^\\d+(\\.\\d*)?\\s+m?[aA]"), value) ? value : QString();
    if (family == QLatin1String("Facility") && k == QLatin1String("energy"))
        return matches(QStringLiteral("^\\d+(\\.\\d*)?\\s+[gmGM][eE][vV]"), value) ? value : QString();
    if (family == QLatin1String("Sample") && k == QLatin1String("temperature"))
        return matches(QStringLiteral("^\\d+(\\.\\d*)?\\s+[CcFfKk]"), value) ? value : QString();
    if (family == QLatin1String("Scan") && (k == QLatin1String("start_time") || k == QLatin1String("end_time")))
        return isTimestamp(value) ? value : QString();
    return value;
}

// One "# Family.key: value" line of an XDI header, when its family is one
// that is carried.
bool carriedField(const QString &line, XdiField &out)
{
    // The first colon ends the name, so the colons of a time stay in the value: "Scan.start_time:
    // 2002-03-16T18:27:34" splits after start_time.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QString name = line.left(colon).trimmed();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // Turns down a name without a dot (-1) as well as one with nothing before it (0).
    if (dot <= 0)
        return false;
    const QString family = name.left(dot);
    const QString key = name.mid(dot + 1);
    qsizetype index = -1;
    for (qsizetype i = 0; i < kCarriedFamilies.size(); ++i) {
        if (kCarriedFamilies.at(i).compare(family, Qt::CaseInsensitive) == 0)
            index = i;
    }
    // Some beamlines write the monochromator's family out in full and its
    // d-spacing without the underscore; readers such as Larch take both.
    const bool monochromator = family.compare(QLatin1String("Monochromator"), Qt::CaseInsensitive) == 0;
    if (monochromator)
        index = kCarriedFamilies.indexOf(QStringLiteral("Mono"));
    // The name was split at its first dot, so a key with a second dot fails here, as does an empty
    // one.
    if (index < 0 || !matches(QStringLiteral("^[A-Za-z0-9_]+$"), key))
        return false;
    out.family = kCarriedFamilies.at(index);
    // The key is settled before its value is checked, since dictionaryValue knows only the
    // underscore form. "Monochromator.dspacing: 3.1355 A" thus becomes Mono, d_spacing, "3.1355".
    out.key = out.family == QLatin1String("Mono") && key.compare(QLatin1String("dspacing"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("d_spacing")
        : key;
    out.value = dictionaryValue(out.family, out.key, line.mid(colon + 1).trimmed());
    // An empty value drops the field, whether the line had none or its form was refused. By then
    // `out` is already filled, so a caller must go by the result.
    return !out.value.isEmpty();
}

XdiMetadata xdiMetadata(const QByteArray &text)
{
    XdiMetadata m;
    kxtext::LineReader lines(text);
    bool first = true;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        // The first line has to declare XDI, with or without a space after the '#'; for any other
        // text the result stays empty.
        if (first) {
            first = false;
            if (!line.startsWith(QLatin1String("#")) ||
                !line.mid(1).trimmed().startsWith(QLatin1String("XDI/"), Qt::CaseInsensitive))
                return m;
            continue;
        }
        // A blank line or the first data row ends the header too, so a file without the closing
        // marks is not read through.
        if (!line.startsWith(QLatin1Char('#')))
            break;
        const QString body = line.mid(1).trimmed();
        if (body.startsWith(QLatin1String("///")) || body.startsWith(QLatin1String("---")))
            break;
        // A fresh field for each line, because carriedField may leave one partly filled when it
        // returns false.
        XdiField f;
        if (carriedField(body, f))
            m.fields.append(f);
    }
    return m;
}

Measurement measurementOf9809(const QList<int> &modes)
{
    // A file with both kinds of channel, or with neither, gives no single answer and stays
    // Unknown.
    const bool transmission = modes.contains(modeI);
    const bool fluorescence = modes.contains(modeFluo);
    if (transmission && !fluorescence)
        return Measurement::Transmission;
    if (fluorescence && !transmission)
        return Measurement::Fluorescence;
    return Measurement::Unknown;
}

XdiMetadata metadata9809(const Header9809 &h)
{
    XdiMetadata m;
    m.measurement = measurementOf9809(h.modes);
    // The first line: "9809  FACILITY  BEAMLINE".
    const QStringList title = h.title.simplified().split(QLatin1Char(' '));
    if (title.size() > 1)
        m.fields.append({QStringLiteral("Facility"), QStringLiteral("name"), title.at(1)});
    if (title.size() > 2)
        m.fields.append({QStringLiteral("Beamline"), QStringLiteral("name"), title.at(2)});
    if (!h.monoCrystal.isEmpty())
        m.fields.append({QStringLiteral("Mono"), QStringLiteral("name"), h.monoCrystal});
    // Number and unit are joined so that dSpacingValue judges them as it does an XDI value: a
    // spacing of 0 or an unfamiliar unit leaves the field out, while an empty unit is accepted.
    const QString d = dSpacingValue(QStringLiteral("%1 %2").arg(shortestNumber(h.dSpacing), h.dSpacingUnit));
    if (!d.isEmpty())
        m.fields.append({QStringLiteral("Mono"), QStringLiteral("d_spacing"), d});
    return m;
}

// A fitted region as "from to" in eV. A region open on one side (it takes
// every point below or above a limit) is written as far as the data go, not
// as the unbounded limit it was selected by.
QString range(const XafsSpectrum &s, const LineFit &line)
{
    double from = line.from;
    double to = line.to;
    if (!s.points.isEmpty()) {
        // Takes the first and last points as the data's limits, which holds only while the points
        // are in order of rising energy. A region from minus infinity to 8900 over data starting
        // at 8800 becomes "8800 8900".
        from = std::max(from, s.points.first().x());
        to = std::min(to, s.points.last().x());
    }
    return shortestNumber(from) + QLatin1Char(' ') + shortestNumber(to);
}

// The settings a user fixed, as this program's fields (KEY, value).
QList<QPair<QString, QString>> settingFields(const NormalisationParameters &p)
{
    // A setting that was not fixed gets no field. The "_set" in the keys keeps them apart from the
    // results that normalisedXdi writes, such as e0_eV.
    QList<QPair<QString, QString>> fields;
    if (p.hasE0())
        fields.append({QStringLiteral("e0_set_eV"), shortestNumber(p.e0Ev)});
    if (p.hasPre())
        fields.append({QStringLiteral("pre_edge_set_eV"),
                       shortestNumber(p.preFromEv) + QLatin1Char(' ') + shortestNumber(p.preToEv)});
    if (p.hasPost())
        fields.append({QStringLiteral("post_edge_set_eV"),
                       shortestNumber(p.postFromEv) + QLatin1Char(' ') + shortestNumber(p.postToEv)});
    if (p.hasStep())
        fields.append({QStringLiteral("edge_step_set"), shortestNumber(p.edgeStep)});
    return fields;
}

} // namespace

XdiMetadata dataFileMetadata(const QByteArray &text)
{
    // The 9809 header is tried first; any other text goes to xdiMetadata, which gives no fields
    // unless it declares XDI.
    const Header9809 h = parseHeader9809(text);
    return h.is9809 ? metadata9809(h) : xdiMetadata(text);
}

Measurement measurementOf(const ColumnChoice &choice)
{
    switch (choice.source) {
    case AbsorptionSource::Transmission:
        return Measurement::Transmission;
    case AbsorptionSource::Fluorescence:
        return Measurement::Fluorescence;
    // The choice alone does not tell the kind here. normalisedXdi then falls back on what
    // metadata9809 found from the modes.
    case AbsorptionSource::Channels9809:
        return Measurement::Unknown;
    case AbsorptionSource::FirstTwo:
    case AbsorptionSource::NamedColumn:
        break;
    }
    // A named column is described as "LABEL (column N)".
    if (!choice.description.contains(QLatin1String(" (column ")))
        return Measurement::Unknown;
    // The text before " (column " is the label, reduced by labelKey before it is compared. The
    // three names are those absorptionColumnName makes from "mu", so a column this program wrote
    // can be told again by its label.
    const QString label = labelKey(choice.description.section(QLatin1String(" (column "), 0, 0));
    if (label == QLatin1String("mutrans"))
        return Measurement::Transmission;
    if (label == QLatin1String("mufluor"))
        return Measurement::Fluorescence;
    if (label == QLatin1String("murefer"))
        return Measurement::Reference;
    return Measurement::Unknown;
}

QString absorptionColumnName(const QString &quantity, Measurement measurement)
{
    // "mu" becomes "mufluor" for fluorescence; an unknown measurement leaves the bare quantity
    // rather than claim a kind.
    switch (measurement) {
    case Measurement::Transmission:
        return quantity + QLatin1String("trans");
    case Measurement::Fluorescence:
        return quantity + QLatin1String("fluor");
    case Measurement::Reference:
        return quantity + QLatin1String("refer");
    case Measurement::Unknown:
        break;
    }
    return quantity;
}

QByteArray xdiHeaderText(const XdiHeader &header)
{
    const QString ns = QString::fromLatin1(kXdiNamespace);
    QString text = QStringLiteral("# XDI/1.0 %1/%2\n").arg(ns, QStringLiteral(KX_VERSION));
    QStringList labels;
    for (qsizetype i = 0; i < header.columns.size(); ++i) {
        const XdiColumn &c = header.columns.at(i);
        // Column numbers start at 1. A column without a unit is written as its name alone, with no
        // trailing space.
        text += field(QStringLiteral("Column.%1").arg(i + 1),
                      c.unit.isEmpty() ? c.name : QStringLiteral("%1 %2").arg(c.name, c.unit));
        labels << c.name;
    }
    if (!header.element.isEmpty())
        text += field(QStringLiteral("Element.symbol"), header.element);
    if (!header.edge.isEmpty())
        text += field(QStringLiteral("Element.edge"), header.edge);
    for (const XdiField &f : header.metadata)
        text += field(QStringLiteral("%1.%2").arg(f.family, f.key), f.value);
    for (const auto &own : header.ownFields)
        text += field(QStringLiteral("%1.%2").arg(ns, own.first), own.second);
    // Closes the fields even when no comments follow; xdiMetadata stops at this mark, so comments
    // are not read back as fields.
    text += QStringLiteral("# ///\n");
    for (const QString &comment : header.comments)
        text += QStringLiteral("# %1\n").arg(escapedText(comment));
    text += QStringLiteral("#----\n");
    // The labels are parted by single spaces and follow the column order, so a column name must
    // not contain a space.
    text += QStringLiteral("# %1\n").arg(labels.join(QLatin1Char(' ')));
    return text.toUtf8();
}

QByteArray xdiDataLine(const QList<double> &values)
{
    QByteArray line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Tabs go between values only, so a row has no empty last column.
        if (i > 0)
            line += '\t';
        line += shortestNumber(values.at(i)).toLatin1();
    }
    return line + '\n';
}

bool writeOutputFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // The one write function: a temporary file renamed into place, no link
    // followed, every write checked.
    const WriteResult w = writeFileAt(path, bytes);
    // `error` may be null, and is left untouched when the write succeeds.
    if (!w.ok && error)
        *error = w.error;
    return w.ok;
}

QByteArray normalisedXdi(const XafsSpectrum &s, const XdiFacts &facts)
{
    Measurement measurement = measurementOf(s.columnChoice());
    // The column that was chosen decides first; the file's metadata counts only when the choice
    // does not tell.
    if (measurement == Measurement::Unknown)
        measurement = facts.metadata.measurement;
    XdiHeader h;
    // The order must match the values passed to xdiDataLine below: energy, normalised, raw.
    h.columns = {{QStringLiteral("energy"), QStringLiteral("eV")},
                 {absorptionColumnName(QStringLiteral("norm"), measurement), QString()},
                 {absorptionColumnName(QStringLiteral("mu"), measurement), QString()}};
    h.element = facts.element;
    h.edge = facts.edge;
    h.metadata = facts.metadata.fields;
    if (!facts.creator.isEmpty())
        h.ownFields.append({QStringLiteral("program"), facts.creator});
    if (!facts.source.isEmpty())
        h.ownFields.append({QStringLiteral("source"), facts.source});
    // E0 is shifted just as the energy column is: with dx = 3, a stored 8982 is written as 8979.
    // The shift_eV field lets a reader add the shift back.
    h.ownFields.append({QStringLiteral("e0_eV"), shortestNumber(s.e0 - s.dx)});
    h.ownFields.append({QStringLiteral("edge_step"), shortestNumber(s.edgeStep())});
    h.ownFields.append({QStringLiteral("pre_edge_eV"), range(s, s.preLine)});
    h.ownFields.append({QStringLiteral("post_edge_eV"), range(s, s.postLine)});
    h.ownFields.append({QStringLiteral("method"), normalisationMethodName(s.normalisationMethod())});
    h.ownFields.append({QStringLiteral("pre_edge_line"), s.preLine.formName()});
    h.ownFields.append({QStringLiteral("post_edge_line"), s.postLine.formName()});
    h.ownFields += settingFields(s.normalisationParameters());
    h.ownFields.append({QStringLiteral("shift_eV"), shortestNumber(s.dx)});
    if (s.calibrationShiftEv != 0.0)
        h.ownFields.append({QStringLiteral("calibration_shift_eV"), shortestNumber(s.calibrationShiftEv)});
    h.ownFields += facts.ownFields;

    QByteArray bytes = xdiHeaderText(h);
    // Raw and normalised points are paired by index, not by energy, so both lists must run over
    // the same points; the shorter one sets the number of rows.
    const qsizetype n = std::min(s.points.size(), s.norm.points.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &raw = s.points.at(i);
        bytes += xdiDataLine({raw.x() - s.dx, s.norm.points.at(i).y(), raw.y()});
    }
    return bytes;
}

bool saveNormalisedXdi(const QString &path, const XafsSpectrum &s, const XdiFacts &facts, QString *error)
{
    // Refused before anything is written, so a file already at the path stays as it was.
    if (!s.normalised) {
        if (error)
            *error = QStringLiteral("not normalised");
        return false;
    }
    return writeOutputFile(path, normalisedXdi(s, facts), error);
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
        // Numbered names are checked against those already given as well: the bases "a", "a-2",
        // "a" give a.norm.xdi, a-2.norm.xdi and a-3.norm.xdi. The result has one name per base, in
        // the same order.
        for (int k = 2; taken.contains(name); ++k)
            name = QStringLiteral("%1-%2.norm.xdi").arg(base).arg(k);
        taken.insert(name);
        names.append(name);
    }
    return names;
}
