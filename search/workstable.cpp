/*
 * Turns work rows into one block of delimited text, the header line first and then the rows in
 * list order. The CSV and the tab-separated form share one builder and differ in separator, line
 * end and the function that escapes a cell.
 */
#include "search/workstable.h"

#include "comLib/plaintext.h"

namespace {

// The order must match workTableHeader(), since a cell belongs to its column by position alone.
QStringList fieldsOf(const WorkRow &r)
{
    return {r.list,  r.no,         r.id,   r.dataFile, r.metaType, r.edge,
            r.shift, r.similarity, r.rank, r.date,     r.keyWords, r.specimen};
}

template<typename Field>
QString joined(const QList<WorkRow> &rows, QChar separator, const QString &lineEnd, Field field)
{
    QString text;
    const auto line = [&](const QStringList &fields) {
        QStringList cells;
        for (const QString &f : fields)
            cells << field(f);
        text += cells.join(separator) + lineEnd;
    };
    // The header goes through the same escaping as the rows, and is written even when there are no
    // rows.
    line(workTableHeader());
    for (const WorkRow &r : rows)
        line(fieldsOf(r));
    return text;
}

} // namespace

QStringList workTableHeader()
{
    return {QStringLiteral("list"),      QStringLiteral("no"),
            QStringLiteral("id"),        QStringLiteral("data_file"),
            QStringLiteral("meta_type"), QStringLiteral("edge"),
            QStringLiteral("shift_eV"),  QStringLiteral("similarity_deg"),
            QStringLiteral("rank"),      QStringLiteral("date"),
            QStringLiteral("key_words"), QStringLiteral("specimen")};
}

QString worksCsv(const QList<WorkRow> &rows)
{
    return joined(rows, QLatin1Char(','), QStringLiteral("\r\n"), csvCell);
}

QString worksTsv(const QList<WorkRow> &rows)
{
    return joined(rows, QLatin1Char('\t'), QStringLiteral("\n"), pasteCell);
}
