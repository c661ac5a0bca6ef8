// The main window's exports: the works' table as CSV or on the clipboard,
// and the shown works' normalised spectra as XDI files. Every file written
// is logged with its full path.
#include "search/gui/searcher.h"

#include "comLib/safefile.h"
#include "config/config.h"
#include "spectrum/gui/viewer.h"
#include "spectrum/xdi.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

// The text cells come from the list model's own cellText, so an exported row reads like the row in
// the window. The caller's list word, "found" or "local", tells the two kinds of row apart in the
// table.
WorkRow rowOf(const Work *w, const QString &list)
{
    const auto cell = [w](WorkColumn c) { return WorkListModel::cellText(*w, c); };
    WorkRow r;
    r.list = list;
    r.no = cell(WorkColumn::No);
    r.dataFile = cell(WorkColumn::DataFile);
    r.edge = cell(WorkColumn::Edge);
    r.shift = cell(WorkColumn::Shift);
    r.similarity = cell(WorkColumn::Similarity);
    r.rank = cell(WorkColumn::Rank);
    // A local file has no catalog entry: its row shows none of these.
    if (!w->isLocal()) {
        r.id = w->id();
        r.metaType = w->metaTypeLabel();
        r.date = w->date().trimmed();
        r.keyWords = w->keyWords();
        r.specimen = w->specimen();
    }
    return r;
}

// The file name a work's XDI file is made from: the data file's name for a
// local work, the catalog identifier for a found one.
QString baseNameOf(const Work *w)
{
    // The text goes through plainName, which can leave nothing of it; the work's number then
    // stands in, so work 7 becomes "work-7" and no base name is empty.
    const QString plain = plainName(w->isLocal() ? w->dataFileText() : w->id());
    return plain.isEmpty() ? QStringLiteral("work-%1").arg(w->number()) : plain;
}

} // namespace

// A line in the log that the status line shows too.
static void tell(Searcher *s, const QString &message, const QColor &colour = QColor(Qt::black))
{
    emit s->log(message, colour);
    s->showStatus(message);
}

// Found works come first, then local ones, each in its list's order. The CSV file and the
// clipboard both take their rows from here, so they hold the same table.
QList<WorkRow> Searcher::workRows() const
{
    QList<WorkRow> rows;
    for (const Work *w : searchWorks.works())
        rows << rowOf(w, QStringLiteral("found"));
    for (const Work *w : localWorks.works())
        rows << rowOf(w, QStringLiteral("local"));
    return rows;
}

// A name with any suffix is kept as typed: "works" becomes "works.csv", while "works.txt" stays as
// it is.
QString csvPathOf(const QString &path)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".csv") : path;
}

bool Searcher::writeWorksCsv(const QString &path)
{
    // The path is made absolute before writing, so the log names the full place whether the write
    // succeeds or fails.
    const QString full = QFileInfo(path).absoluteFilePath();
    const WriteResult w = writeFileAt(full, worksCsv(workRows()).toUtf8());
    if (w.ok) {
        tell(this, tr("Table exported : %1").arg(full));
        return true;
    }
    tell(this, tr("Table not exported : %1 : %2").arg(full, w.error), QColor(Qt::red));
    return false;
}

// Returns how many files were written. The result is 0 when the folder cannot be made, when
// nothing is shown and when every work fails; the log tells these cases apart.
int Searcher::saveNormalisedInto(const QString &dir)
{
    const QString folder = QFileInfo(dir).absoluteFilePath();
    // mkpath also succeeds for a folder that already exists, so only a folder that cannot be made
    // ends the export here.
    if (!QDir().mkpath(folder)) {
        tell(this, tr("Not saved, cannot create the folder : %1").arg(folder), QColor(Qt::red));
        return 0;
    }
    const QList<Work *> shown = viewer->collectShown(viewer->showsOnlySelected());
    viewer->update();
    if (shown.isEmpty()) {
        tell(this, tr("No spectra shown to save."));
        return 0;
    }
    QStringList bases;
    for (const Work *w : shown)
        bases << baseNameOf(w);
    // The names are made from the whole list at once, because two works can share a base name.
    // They are matched to the works by position, so bases must get one entry for each shown work,
    // in the same order.
    const QStringList names = uniqueXdiNames(bases);
    int written = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        Work *w = shown.at(i);
        const QString path = QDir(folder).filePath(names.at(i));
        // The spectrum is normalised just before it is written. A failure skips this work alone
        // and the loop goes on with the next.
        if (!w->spectrum().normaliseWithShift()) {
            emit log(tr("Not saved, not normalised : %1").arg(Viewer::workLabel(w)), QColor(Qt::red));
            continue;
        }
        XdiFacts facts;
        facts.element = w->aName();
        facts.edge = w->hole();
        facts.source =
            w->isLocal() ? w->dataFileText() : QStringLiteral("%1 %2").arg(Viewer::workLabel(w), w->dataFileText());
        facts.creator = QStringLiteral("kestixXAFS/" KX_VERSION);
        QString why;
        if (saveNormalisedXdi(path, w->spectrum(), facts, &why)) {
            emit log(tr("Saved : %1").arg(path));
            ++written;
        } else {
            emit log(tr("Not saved : %1 : %2").arg(path, why), QColor(Qt::red));
        }
    }
    // Each file has its own log line by now, so the total goes to the status line only.
    showStatus(tr("%n normalised spectra saved into %1", nullptr, written).arg(folder));
    return written;
}

void Searcher::exportWorks()
{
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export the works' table"),
                                     QDir(dataDir).filePath(QStringLiteral("works.csv")), tr("CSV table (*.csv)"));
    // The dialog returns an empty path when it is cancelled, and then nothing is written or
    // logged.
    if (path.isEmpty())
        return;
    writeWorksCsv(csvPathOf(path));
}

void Searcher::copyWorks()
{
    const QList<WorkRow> rows = workRows();
    QGuiApplication::clipboard()->setText(worksTsv(rows));
    tell(this, tr("Table of %n works copied as tab-separated text.", nullptr, int(rows.size())));
}

void Searcher::saveNormalised()
{
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Save normalised spectra into"), dataDir);
    if (!dir.isEmpty())
        saveNormalisedInto(dir);
}
