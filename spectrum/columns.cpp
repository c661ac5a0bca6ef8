/*
 * Works out which columns of a text data file hold the absorption, from the labels in its header.
 * Lines up to the first data line feed a scan that remembers the XDI column fields, the element
 * and edge, and the last line of words; finishing the scan with the number of data columns turns
 * these into labels. The choice then tries columns named as absorption, next a ratio of counters,
 * and falls back to the first two columns with a reason when the labels are ambiguous or
 * unhelpful. Column indices are 0-based inside and 1-based in the texts for people.
 */
#include "spectrum/columns.h"

#include "spectrum/filetext.h"
#include "spectrum/textlines.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Each list is one role, and two columns matching the same list are ambiguous. The names must be
// lower case, since they are compared with what labelKey returns.
const QStringList kMuNames = {QStringLiteral("mutrans"), QStringLiteral("mu"), QStringLiteral("xmu")};
const QStringList kMuFluorNames = {QStringLiteral("mufluor")};
const QStringList kMuReferNames = {QStringLiteral("murefer")};
const QStringList kI0Names = {QStringLiteral("i0")};
const QStringList kITransNames = {QStringLiteral("itrans"), QStringLiteral("it"), QStringLiteral("i1")};
const QStringList kIFluorNames = {QStringLiteral("ifluor"), QStringLiteral("if")};

// "# XDI/1.0 ..." or "#XDI/1.1 ...".
bool isXdiFirstLine(const QString &line)
{
    QString text = line.trimmed();
    if (!text.startsWith(QLatin1Char('#')))
        return false;
    text = text.mid(1).trimmed();
    return text.startsWith(QLatin1String("XDI/"), Qt::CaseInsensitive);
}

// The text of a comment line after its leading '#'s, trimmed; false when
// the line is no comment line.
bool commentText(const QString &line, QString &text)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('#')))
        return false;
    qsizetype i = 0;
    while (i < trimmed.size() && trimmed.at(i) == QLatin1Char('#'))
        ++i;
    text = trimmed.mid(i).trimmed();
    return true;
}

// The value of an XDI header field without its trailing remarks ("|| PV",
// "# note").
QString xdiValue(const QString &value)
{
    // Cutting at both marks leaves what stands before the earlier one: "energy eV || PV # note"
    // becomes "energy eV". The blanks are collapsed at the end because the callers split at single
    // blanks.
    QString v = value;
    const qsizetype bars = v.indexOf(QLatin1String("||"));
    if (bars >= 0)
        v.truncate(bars);
    const qsizetype hash = v.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        v.truncate(hash);
    return v.simplified();
}

QString firstWord(const QString &text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

// An XDI "Column.N: label unit ..." line; false when the text is none.
bool xdiColumn(const QString &text, int &index, QString &label, QString &unit)
{
    // At most six digits are taken, so the number always fits an int before it is checked against
    // kMaxColumns.
    static const QRegularExpression re(QStringLiteral("^Column\\.(\\d{1,6})\\s*:(.*)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    // Most header lines are no column line: told by their start alone.
    if (!text.startsWith(QLatin1String("Column."), Qt::CaseInsensitive))
        return false;
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    const int n = m.captured(1).toInt();
    // The index later sets the size of the label lists, so this bound also keeps a stray large
    // number from growing them.
    if (n < 1 || n > kMaxColumns)
        return false;
    const QStringList words = xdiValue(m.captured(2)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "Column.2: mutrans" gives index 1, label "mutrans" and an empty unit, as value() returns an
    // empty string for a word that is not there.
    index = n - 1;
    label = words.value(0);
    unit = words.value(1);
    return true;
}

// An XDI "Element.symbol:" or "Element.edge:" line: its first word, kept
// only when it looks like what it names (1 to 3 letters; 1 to 4 letters or
// digits), so that no stray text reaches a label.
bool xdiElementField(const QString &text, const char *field, QString &value)
{
    const QLatin1String prefix("Element.");
    if (!text.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    const QString key = prefix + QLatin1String(field);
    if (!text.startsWith(key, Qt::CaseInsensitive))
        return false;
    const QString rest = text.mid(key.size()).trimmed();
    // The colon must follow the key directly, apart from blanks, so a longer field name that
    // merely starts with "Element.symbol" is not taken for it.
    if (!rest.startsWith(QLatin1Char(':')))
        return false;
    const QString word = firstWord(xdiValue(rest.mid(1)));
    static const QRegularExpression symbol(QStringLiteral("^[A-Za-z]{1,3}$"));
    static const QRegularExpression edge(QStringLiteral("^[A-Za-z0-9]{1,4}$"));
    const bool isSymbol = qstrcmp(field, "symbol") == 0;
    // A word that does not fit still counts as the field being found: the result is true with an
    // empty value, and the scan then stores that empty value.
    value = (isSymbol ? symbol : edge).match(word).hasMatch() ? word : QString();
    return true;
}

// Labels of the last comment line: its words, when there is one per column.
QStringList commentLabels(const QString &text, int columns)
{
    // The count must match exactly. "energy mu i0" labels three columns, while "energy (eV) mu" is
    // three words and so labels nothing in a file of two columns.
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.size() == columns ? words : QStringList();
}

// The unit written after a label in parentheses or brackets, or empty.
QString unitOfLabel(const QString &label)
{
    // Only a bracket that closes at the very end of the label counts: "energy(keV)" gives "keV",
    // "energy" gives nothing.
    static const QRegularExpression re(QStringLiteral("[\\(\\[]([^\\(\\)\\[\\]]*)[\\)\\]]$"));
    const QRegularExpressionMatch m = re.match(label);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// The columns (after the energy column, within the data) whose label is
// one of `names`.
QList<int> columnsNamed(const ColumnLabels &labels, const QStringList &names)
{
    QList<int> found;
    // An XDI header may name more columns than the data has; those labels are left out, so a
    // column returned here exists on the first data line. Starting at 1 keeps the energy column
    // from being picked as a signal.
    const int n = int(std::min<qsizetype>(labels.labels.size(), labels.dataColumns));
    for (int k = 1; k < n; ++k)
        if (names.contains(labelKey(labels.labels.at(k))))
            found.append(k);
    return found;
}

QString columnList(const QList<int> &columns)
{
    QStringList numbers;
    for (int k : columns)
        numbers.append(QString::number(k + 1));
    return numbers.join(QLatin1String(", "));
}

ColumnChoice firstTwo(const QString &reason)
{
    ColumnChoice c;
    c.fallbackReason = reason;
    return c;
}

ColumnChoice ambiguous(const QString &role, const QList<int> &columns)
{
    // With "mu" in columns 2 and 4 of a role, the reason ends in ": 2, 4", counted from 1 as a
    // reader of the file would.
    return firstTwo(QStringLiteral("%1 columns for %2: %3").arg(columns.size()).arg(role, columnList(columns)));
}

ColumnChoice namedColumn(const ColumnLabels &labels, int column)
{
    ColumnChoice c;
    c.source = AbsorptionSource::NamedColumn;
    c.absorptionColumn = column;
    c.description = QStringLiteral("%1 (column %2)").arg(labels.labels.at(column)).arg(column + 1);
    return c;
}

ColumnChoice ratio(const ColumnLabels &labels, AbsorptionSource source, int i0, int signal)
{
    ColumnChoice c;
    c.source = source;
    c.i0Column = i0;
    c.signalColumn = signal;
    const QString &i0Label = labels.labels.at(i0);
    const QString &signalLabel = labels.labels.at(signal);
    // The columns are listed in the order of the formula: i0 first for transmission, the signal
    // first for fluorescence. With i0 at index 2 and itrans at index 3 the text is "ln(i0/itrans)
    // (columns 3, 4)".
    c.description = source == AbsorptionSource::Transmission
        ? QStringLiteral("ln(%1/%2) (columns %3, %4)").arg(i0Label, signalLabel).arg(i0 + 1).arg(signal + 1)
        : QStringLiteral("%1/%2 (columns %3, %4)").arg(signalLabel, i0Label).arg(signal + 1).arg(i0 + 1);
    return c;
}

// The absorption by the labels, before the energy unit is applied.
ColumnChoice chooseAbsorption(const ColumnLabels &labels)
{
    if (labels.origin == LabelOrigin::None)
        return firstTwo(QString());
    // The second column as written, when it is an absorption.
    if (labels.labels.size() > 1 && labels.dataColumns > 1) {
        const QString second = labelKey(labels.labels.at(1));
        if (kMuNames.contains(second) || kMuFluorNames.contains(second) || kMuReferNames.contains(second)) {
            ColumnChoice c = namedColumn(labels, 1);
            // The description keeps the label, but the source becomes FirstTwo so that
            // isFirstTwo() holds when the energy is in eV. This test comes before the search by
            // role, so a second "mu" further right does not make the file ambiguous.
            c.source = AbsorptionSource::FirstTwo;
            return c;
        }
    }
    // The order of the lists is the order of preference. Two matches in one list end the search at
    // once, even if a later list would have a single match.
    for (const QStringList *tier : {&kMuNames, &kMuFluorNames, &kMuReferNames}) {
        const QList<int> found = columnsNamed(labels, *tier);
        if (found.size() == 1)
            return namedColumn(labels, found.first());
        if (found.size() > 1)
            return ambiguous(tier->join(QLatin1Char('/')), found);
    }
    const QList<int> i0 = columnsNamed(labels, kI0Names);
    const QList<int> itrans = columnsNamed(labels, kITransNames);
    const QList<int> ifluor = columnsNamed(labels, kIFluorNames);
    // Several i0 columns matter only when there is a signal to divide; without one the labels
    // simply name no absorption.
    if (i0.size() > 1 && (!itrans.isEmpty() || !ifluor.isEmpty()))
        return ambiguous(QStringLiteral("i0"), i0);
    // Transmission is settled before fluorescence, so two itrans columns make the file ambiguous
    // even when a single ifluor column is there.
    if (i0.size() == 1 && itrans.size() > 1)
        return ambiguous(kITransNames.join(QLatin1Char('/')), itrans);
    if (i0.size() == 1 && itrans.size() == 1)
        return ratio(labels, AbsorptionSource::Transmission, i0.first(), itrans.first());
    if (i0.size() == 1 && ifluor.size() > 1)
        return ambiguous(kIFluorNames.join(QLatin1Char('/')), ifluor);
    if (i0.size() == 1 && ifluor.size() == 1)
        return ratio(labels, AbsorptionSource::Fluorescence, i0.first(), ifluor.first());
    return firstTwo(QStringLiteral("labels name no absorption"));
}

} // namespace

int ColumnChoice::lastColumn() const
{
    switch (source) {
    case AbsorptionSource::FirstTwo:
    case AbsorptionSource::NamedColumn:
        // At least 1, because the energy in column 0 needs a second column beside it.
        return std::max(1, absorptionColumn);
    case AbsorptionSource::Transmission:
    case AbsorptionSource::Fluorescence:
        return std::max(i0Column, signalColumn);
    case AbsorptionSource::Channels9809:
        break;
    }
    return 1;
}

bool ColumnChoice::isFirstTwo() const
{
    // A file in keV fails this test even when it uses the first two columns, because its energies
    // still have to be scaled.
    return source == AbsorptionSource::FirstTwo && energyScale == 1.0;
}

QString labelKey(const QString &label)
{
    QString key = label.trimmed().toLower();
    if (key.endsWith(QLatin1Char(')')) || key.endsWith(QLatin1Char(']'))) {
        // A label that is nothing but a bracket, such as "(eV)", has it at position 0 and is kept
        // whole rather than cut to an empty key.
        const qsizetype open = std::max(key.lastIndexOf(QLatin1Char('(')), key.lastIndexOf(QLatin1Char('[')));
        if (open > 0)
            key.truncate(open);
    }
    return key.trimmed();
}

void ColumnLabelScan::comment(const QString &line, bool firstLine)
{
    // Whether the file is XDI is decided on its first line alone; without that, later "Column.N:"
    // lines are treated as ordinary comments.
    if (firstLine)
        m_xdi = isXdiFirstLine(line);
    QString text;
    if (!commentText(line, text))
        return;
    int index = 0;
    QString label;
    QString unit;
    if (m_xdi && xdiColumn(text, index, label, unit)) {
        // Fields may come in any order or with gaps: "Column.3" alone makes three entries, the
        // first two empty. A repeated number replaces the earlier label.
        if (m_xdiLabels.size() <= index) {
            m_xdiLabels.resize(index + 1);
            m_xdiUnits.resize(index + 1);
        }
        m_xdiLabels[index] = label;
        m_xdiUnits[index] = unit;
    } else if (m_xdi && xdiElementField(text, "symbol", label)) {
        m_element = label;
    } else if (m_xdi && xdiElementField(text, "edge", label)) {
        m_edge = label;
    }
    // A bare "#" line between the labels and the data does not displace the labels.
    if (!text.isEmpty())
        m_lastComment = text;
}

void ColumnLabelScan::labelLine(const QString &labels)
{
    if (!labels.isEmpty())
        m_lastComment = labels;
}

ColumnLabels ColumnLabelScan::finish(int dataColumns) const
{
    ColumnLabels result;
    result.element = m_element;
    result.edge = m_edge;
    result.dataColumns = dataColumns;
    // Without a data line there are no columns to match, but the element and edge of the header
    // are still returned.
    if (dataColumns == 0)
        return result;
    // XDI column fields win over the last comment line, and their number need not equal the number
    // of data columns.
    if (!m_xdiLabels.isEmpty()) {
        result.origin = LabelOrigin::XdiColumns;
        result.labels = m_xdiLabels;
        result.units = m_xdiUnits;
        return result;
    }
    const QStringList labels = commentLabels(m_lastComment, dataColumns);
    if (labels.isEmpty())
        return result;
    result.origin = LabelOrigin::CommentLine;
    result.labels = labels;
    for (const QString &label : labels)
        result.units.append(unitOfLabel(label));
    return result;
}

ColumnLabels findColumnLabels(const QByteArray &bytes)
{
    const DataText text = prepareDataText(bytes);
    ColumnLabelScan scan;
    kxtext::LineReader lines(text.bytes);
    while (!lines.atEnd()) {
        const kxtext::Bytes line = lines.readBytes();
        double values[2];
        int found = 0;
        // Two values are enough to tell a data line from the rest; the values themselves are not
        // used. Each continue goes on with the next line of the while loop.
        switch (readTableLine(line, text.separator, 2, values, found)) {
        case LineKind::Blank:
            continue;
        case LineKind::Comment:
            scan.comment(kxtext::LineReader::decode(line), lines.lineNumber() == 1);
            continue;
        case LineKind::Text:
            scan.labelLine(labelLineText(line, text.separator));
            continue;
        case LineKind::Data:
        case LineKind::Other:
            return scan.finish(countItems(line, text.separator, kMaxColumns + 1));
        }
    }
    return scan.finish(0);
}

ColumnChoice chooseColumns(const ColumnLabels &labels)
{
    ColumnChoice c = chooseAbsorption(labels);
    // The unit of column 1 is applied whatever absorption was chosen, also after a fallback: 7.112
    // keV times 1000 is read as 7112 eV.
    const bool keV = labels.units.value(0).compare(QLatin1String("keV"), Qt::CaseInsensitive) == 0;
    if (labels.origin != LabelOrigin::None && keV) {
        c.energyScale = 1000.0;
        c.description += QStringLiteral(", energy in keV");
    }
    return c;
}
