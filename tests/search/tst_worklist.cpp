// The lists of works of the main window, offscreen: rows come in one
// insertion per batch; a work that changes reports its own row only; a cell
// shows its work's state through the model's roles (texts, check states,
// the palette's colours, tooltips, italics) and the drop line is painted
// under the picked row; a click in the Show, M or S cell goes through the
// work's setters (S stays one choice across both lists), a click in a save
// cell runs the work's save, the header's box shows or hides all works; the
// shift is edited in a number editor that exists only while it is edited;
// the mouse over a label cell is the mouse over its work (the viewer is
// told), and a press on the Edge cell opens the one edge picker for that
// work, whose pick normalises the work at the picked edge. A catalog reply
// of many documents is listed over several passes of the event loop, in
// order, and the search counts as running until the last is listed. The
// local list is the same kind of table, with a header.
#include "config/config.h"
#include "elements/gui/periodictable.h"
#include "elements/xraydata.h"
#include "repository/server.h"
#include "search/gui/searcher.h"
#include "spectrum/gui/viewer.h"
#include "testsupport/searcherform.h"
#include "tests/work/workfixture.h"

#include <QClipboard>
#include <QJsonArray>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

// Columns of the table as the window lists them (no save buttons).
enum Column {
    NoColumn = 0,
    ShowColumn = 1,
    ShiftColumn = 2,
    DataColumn = 3,
    EdgeColumn = 5,
    MColumn = 6,
    SColumn = 7,
    SimColumn = 8,
    RankColumn = 9,
    IdColumn = 12
};

QJsonObject document(int i)
{
    return {{QStringLiteral("id"), QStringLiteral("w%1").arg(i)},
            {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}},
            {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge")}}};
}

QColor backgroundOf(const QModelIndex &cell)
{
    return cell.data(Qt::BackgroundRole).value<QBrush>().color();
}

} // namespace

class TestWorkList : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;

    // A shown window listing `n` works (not downloaded) in one batch.
    std::unique_ptr<Searcher> listed(int n)
    {
        auto s = std::make_unique<Searcher>();
        QList<Work *> batch;
        for (int i = 1; i <= n; ++i)
            batch << new Work(i, document(i));
        s->searchWorks.addWorks(batch);
        s->resize(1200, 600);
        s->show();
        if (!QTest::qWaitForWindowExposed(s.get()))
            return nullptr;
        return s;
    }

    static QPoint centreOf(Searcher &s, int row, int column)
    {
        return SearcherForm(s).WListView->visualRect(s.foundList.index(row, column)).center();
    }

    // The mouse moves over a cell, no button pressed.
    static void moveTo(Searcher &s, int row, int column)
    {
        const QPointF at = centreOf(s, row, column);
        QWidget *viewport = SearcherForm(s).WListView->viewport();
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }

    static void click(Searcher &s, int row, int column)
    {
        QTest::mouseClick(SearcherForm(s).WListView->viewport(), Qt::LeftButton, Qt::NoModifier,
                          centreOf(s, row, column));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        loadBuiltInXrayData();
    }

    void init() { configureDeployment(tmp.path()); }

    void oneInsertionPerBatch()
    {
        auto s = listed(0);
        QVERIFY(s);
        QSignalSpy inserted(&s->foundList, &QAbstractItemModel::rowsInserted);
        for (int first : {1, 11}) {
            QList<Work *> batch;
            for (int i = first; i < first + (first == 1 ? 10 : 5); ++i)
                batch << new Work(i, document(i));
            s->searchWorks.addWorks(batch);
        }
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 9);
        QCOMPARE(inserted.at(1).at(1).toInt(), 10);
        QCOMPARE(inserted.at(1).at(2).toInt(), 14);
        QCOMPARE(s->foundList.rowCount(), 15);
        QCOMPARE(s->foundList.index(14, IdColumn).data().toString(), QStringLiteral("w15"));
        QCOMPARE(s->foundList.rowOf(s->searchWorks.at(14)), 14);
    }

    // A change of one work repaints its row, not the list, and the row
    // shows the new state.
    void workReportsItsOwnRow_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("picked by the viewer") << 0;
        QTest::newRow("rank written") << 1;
        QTest::newRow("box checked") << 2;
        QTest::newRow("download started") << 3;
        QTest::newRow("stopped before its download") << 4;
    }
    void workReportsItsOwnRow()
    {
        QFETCH(int, change);
        auto s = listed(4);
        QVERIFY(s);
        Work *w = s->searchWorks.at(2);
        QSignalSpy changed(&s->foundList, &QAbstractItemModel::dataChanged);
        switch (change) {
        case 0:
            w->setPicked(true, false);
            break;
        case 1:
            w->setRanking(12.5, 1);
            break;
        case 2:
            w->setMultiSelected(true);
            break;
        case 3:
            w->beginDownload(QStringLiteral("T-0"), QStringLiteral("Cu"), QStringLiteral("K"));
            break;
        case 4:
            w->markStopped();
            break;
        }
        QVERIFY(changed.count() >= 1);
        for (const QList<QVariant> &args : changed) {
            QCOMPARE(args.at(0).toModelIndex().row(), 2);
            QCOMPARE(args.at(1).toModelIndex().row(), 2);
        }
        switch (change) {
        case 0: {
            // The picked look: the No cell, and the drop line under the row.
            QCOMPARE(backgroundOf(s->foundList.index(2, NoColumn)), QColor(255, 255, 200));
            QCOMPARE(backgroundOf(s->foundList.index(1, NoColumn)), QColor(220, 255, 240));
            WorkListView *view = SearcherForm(*s).WListView;
            const QRect cell = view->visualRect(s->foundList.index(2, DataColumn));
            const QImage image = view->viewport()->grab().toImage();
            QCOMPARE(image.pixelColor(cell.center().x(), cell.bottom()), QColor(237, 51, 59));
            const QRect other = view->visualRect(s->foundList.index(1, DataColumn));
            QVERIFY(image.pixelColor(other.center().x(), other.bottom()) != QColor(237, 51, 59));
            break;
        }
        case 1:
            QCOMPARE(s->foundList.index(2, SimColumn).data().toString(), QStringLiteral("12.500"));
            QCOMPARE(s->foundList.index(2, RankColumn).data().toString(), QStringLiteral("1"));
            QCOMPARE(s->foundList.index(1, SimColumn).data().toString(), QStringLiteral("0.0"));
            QCOMPARE(s->foundList.index(1, RankColumn).data().toString(), QString());
            break;
        case 2:
            QCOMPARE(s->foundList.index(2, MColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
            break;
        case 3:
            QCOMPARE(backgroundOf(s->foundList.index(2, DataColumn)), QColor(255, 243, 162));
            break;
        case 4: {
            const QModelIndex data = s->foundList.index(2, DataColumn);
            QCOMPARE(data.data().toString(), QStringLiteral("stopped"));
            QCOMPARE(data.data(Qt::ToolTipRole).toString(), QStringLiteral("stopped"));
            QCOMPARE(backgroundOf(data), QColor(176, 192, 192));
            QVERIFY(!(s->foundList.flags(s->foundList.index(2, ShowColumn)) & Qt::ItemIsEnabled));
            break;
        }
        }
    }

    // Texts from the catalog show as the text they are: markup is not
    // rendered (in the cell's tooltip either), a line end or a direction
    // override in an id shows as an escape.
    void catalogTextsArePlain()
    {
        auto s = listed(0);
        QVERIFY(s);
        QJsonObject d = document(1);
        d.insert(QStringLiteral("id"), QString::fromUtf16(u"<b>bold</b>\nline\u202Eexe"));
        s->searchWorks.addWorks({new Work(1, d)});
        const QModelIndex id = s->foundList.index(0, IdColumn);
        QCOMPARE(id.data().toString(), QStringLiteral("<b>bold</b>\\nline\\u202eexe"));
        QCOMPARE(id.data(Qt::ToolTipRole).toString(),
                 QString::fromUtf16(u"<p style=\"white-space:pre-wrap\">&lt;b&gt;bold&lt;/b&gt;\nline\u202Eexe</p>"));
    }

    // The cells of a fresh row as the work's form showed them, each in its
    // column's colour.
    void freshRowShowsTheFormsTexts()
    {
        auto s = listed(1);
        QVERIFY(s);
        const auto text = [&](int column) { return s->foundList.index(0, column).data().toString(); };
        QCOMPARE(text(NoColumn), QStringLiteral("1"));
        QCOMPARE(text(ShiftColumn), QStringLiteral("0.0"));
        QCOMPARE(text(DataColumn), QString());
        QCOMPARE(text(EdgeColumn), QStringLiteral("Edge"));
        QCOMPARE(text(SimColumn), QStringLiteral("0.0"));
        QCOMPARE(text(RankColumn), QString());
        QCOMPARE(s->foundList.index(0, ShowColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(s->foundList.index(0, MColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(s->foundList.index(0, SColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        for (int c = 0; c < s->foundList.columnCount(); ++c)
            QCOMPARE(backgroundOf(s->foundList.index(0, c)), c % 2 ? QColor(255, 250, 220) : QColor(220, 255, 240));
        QCOMPARE(s->foundList.index(0, ShowColumn).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("<html><head/><body><p>Check to Show the Spectrum</p></body></html>"));
        QCOMPARE(s->foundList.index(0, NoColumn).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(s->foundList.index(0, EdgeColumn).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        const QStringList captions{"No.", "",     "E Shift[eV]", "Data File Name", "Meta Type", "Edge", "M",
                                   "S",   "Sim.", "Rank",        "Date",           "Key Words", "ID",   "Specimen"};
        for (int c = 0; c < captions.size(); ++c)
            QCOMPARE(s->foundList.headerData(c, Qt::Horizontal).toString(), captions.at(c));
    }

    // A spectrum normalised in an unusual way (here the guarded form of a
    // foil) marks its data-file and edge cells in italics, the note in their
    // tooltips; a plain one does not; a failed download's reason is the
    // data-file cell's tooltip; a spectrum that does not normalise colours
    // Similarity and Rank.
    void cellsShowTheReading()
    {
        auto s = listed(3);
        QVERIFY(s);
        Work *foil = s->searchWorks.at(1);
        // The standard method's short-scan lines guard the copper foils.
        Methods standard;
        standard.normalisation = NormalisationMode::ShortScanFallback;
        QVERIFY(foil->readLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu.xmu"), standard));
        foil->applyEdge(false);
        QVERIFY(foil->isMarked());
        QVERIFY(s->foundList.index(1, DataColumn).data(Qt::FontRole).value<QFont>().italic());
        QVERIFY(s->foundList.index(1, EdgeColumn).data(Qt::FontRole).value<QFont>().italic());
        const QString tip = s->foundList.index(1, DataColumn).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.startsWith(foil->dataFileText() + QLatin1Char('\n')) && tip.contains(QLatin1String("guarded")),
                 qPrintable(tip));
        QCOMPARE(s->foundList.index(1, EdgeColumn).data(Qt::ToolTipRole).toString(), foil->normalisationNote());
        QVERIFY(!s->foundList.index(0, DataColumn).data(Qt::FontRole).isValid());

        Work *failed = s->searchWorks.at(2);
        ReceivedBody notFound;
        notFound.networkError = 203;
        notFound.httpStatus = 404;
        failed->beginDownload(QStringLiteral("T-404"), QStringLiteral("Cu"), QStringLiteral("K"));
        failed->takeReply(notFound, ResolveRules::configured(), tmp.path());
        QVERIFY(!failed->failure().isEmpty());
        QCOMPARE(s->foundList.index(2, DataColumn).data(Qt::ToolTipRole).toString(), failed->failure());

        Work *flat = s->searchWorks.at(0);
        flat->setReadSpectrum(XafsSpectrum());
        flat->applyEdge(false);
        QVERIFY(flat->normaliseFailed());
        QCOMPARE(backgroundOf(s->foundList.index(0, SimColumn)), QColor(255, 220, 220));
        QCOMPARE(backgroundOf(s->foundList.index(0, RankColumn)), QColor(255, 220, 220));
    }

    void clicksCheckTheWorksBoxes()
    {
        auto s = listed(3);
        QVERIFY(s);
        Work *first = s->searchWorks.at(0);
        Work *second = s->searchWorks.at(1);
        QSignalSpy changed(first, &Work::changed);
        click(*s, 0, ShowColumn);
        QVERIFY(!first->isShown());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(s->foundList.index(0, ShowColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        click(*s, 0, ShowColumn);
        QVERIFY(first->isShown());

        click(*s, 1, MColumn);
        QVERIFY(second->isMultiSelected());

        // S is one choice among all works, found and local.
        click(*s, 0, SColumn);
        QVERIFY(first->isSingleSelected());
        click(*s, 1, SColumn);
        QVERIFY(second->isSingleSelected());
        QVERIFY(!first->isSingleSelected());
        click(*s, 1, SColumn);
        QVERIFY(second->isSingleSelected());
        QCOMPARE(s->target.current(), second);
        s->dropped({QUrl::fromLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_rt01.xmu"))});
        QCOMPARE(s->localWorks.size(), 1);
        s->localWorks.at(0)->setSingleSelected(true);
        QVERIFY(!second->isSingleSelected());
        QCOMPARE(s->target.current(), s->localWorks.at(0));

        // A box the work has disabled (no data) does not change.
        second->markStopped();
        QVERIFY(!second->isShown());
        click(*s, 1, ShowColumn);
        QVERIFY(!second->isShown());
        QVERIFY(!(s->foundList.flags(s->foundList.index(1, ShowColumn)) & Qt::ItemIsEnabled));
    }

    void headerBoxShowsOrHidesAll()
    {
        auto s = listed(3);
        QVERIFY(s);
        QHeaderView *header = SearcherForm(*s).WListView->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(ShowColumn) + header->sectionSize(ShowColumn) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(!s->foundList.allShown());
        QCOMPARE(s->foundList.headerData(ShowColumn, Qt::Horizontal, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        for (const Work *w : s->searchWorks.works())
            QVERIFY(!w->isShown());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        for (const Work *w : s->searchWorks.works())
            QVERIFY(w->isShown());
    }

    // An edited shift is applied as a number; text that is no number
    // shifts by 0.
    void editedShiftIsApplied_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("shift");
        QTest::addColumn<QString>("shown");
        QTest::newRow("number") << "2.5" << 2.5 << "2.5";
        QTest::newRow("small number") << "0.00182286" << 0.00182286 << "0.00182286";
        QTest::newRow("no number") << "abc" << 0.0 << "0.0";
    }
    void editedShiftIsApplied()
    {
        QFETCH(QString, text);
        QFETCH(double, shift);
        QFETCH(QString, shown);
        auto s = listed(2);
        QVERIFY(s);
        Work *w = s->searchWorks.at(1);
        w->setShiftEv(7.0);
        QSignalSpy changed(w, &Work::changed);
        const QModelIndex cell = s->foundList.index(1, ShiftColumn);
        QVERIFY(s->foundList.flags(cell) & Qt::ItemIsEditable);
        QVERIFY(s->foundList.setData(cell, text));
        QCOMPARE(w->shiftEv(), shift);
        QCOMPARE(w->spectrum().dx, shift);
        QCOMPARE(w->spectrum().norm.dx, shift);
        // A typed shift is the user's correction: the calibration takes the
        // change from the 7 eV an alignment had set.
        QCOMPARE(w->calibrationShiftEv(), shift - 7.0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(cell.data().toString(), shown);
        // Similarity and rank are written by the comparison only.
        QVERIFY(!(s->foundList.flags(s->foundList.index(1, SimColumn)) & Qt::ItemIsEditable));
    }

    // The shift's editor exists only while the cell is edited, and takes
    // numbers only.
    void shiftEditorTakesNumbersOnly()
    {
        auto s = listed(2);
        QVERIFY(s);
        WorkListView *view = SearcherForm(*s).WListView;
        QVERIFY(view->findChildren<QLineEdit *>().isEmpty());
        const QModelIndex cell = s->foundList.index(0, ShiftColumn);
        view->setCurrentIndex(cell);
        view->edit(cell);
        const QList<QLineEdit *> editors = view->findChildren<QLineEdit *>();
        QCOMPARE(editors.size(), 1);
        QLineEdit *editor = editors.first();
        QCOMPARE(editor->text(), QStringLiteral("0.0"));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("x-1.5e-1y"));
        QCOMPARE(editor->text(), QStringLiteral("-1.5e-1"));
        // Return commits the edit once the event loop runs.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(s->searchWorks.at(0)->shiftEv(), -0.15);
        QTRY_VERIFY(view->findChildren<QLineEdit *>().isEmpty());
    }

    void mouseOverLabelsTellsTheViewer()
    {
        auto s = listed(3);
        QVERIFY(s);
        WorkListView *view = SearcherForm(*s).WListView;
        QSignalSpy in(view, &WorkListView::workEntered);
        QSignalSpy out(view, &WorkListView::workLeft);
        moveTo(*s, 0, IdColumn);
        QCOMPARE(in.count(), 1);
        QCOMPARE(in.last().at(0).value<Work *>(), s->searchWorks.at(0));
        moveTo(*s, 1, DataColumn);
        QCOMPARE(out.count(), 1);
        QCOMPARE(out.last().at(0).value<Work *>(), s->searchWorks.at(0));
        QCOMPARE(in.count(), 2);
        QCOMPARE(in.last().at(0).value<Work *>(), s->searchWorks.at(1));
        // Not a label: the mouse has left the work's labels.
        moveTo(*s, 1, ShowColumn);
        QCOMPARE(out.count(), 2);
        QCOMPARE(in.count(), 2);
        moveTo(*s, 2, NoColumn);
        QCOMPARE(in.count(), 3);
        // The viewer is told which work the mouse is over.
        QCOMPARE(s->viewer->pointedWork.data(), s->searchWorks.at(2));
        // Out of the table.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view->viewport(), &leave);
        QCOMPARE(out.count(), 3);
        QCOMPARE(out.last().at(0).value<Work *>(), s->searchWorks.at(2));
    }

    // The one picker opens when an Edge cell is pressed, on that work's
    // choice (the configured element and the K edge at first); an element
    // picked there with L3 checked normalises that work at its L3 edge.
    void edgeCellOpensThePicker()
    {
        config.set(QStringLiteral("ELEMENT_NAME"), QStringLiteral("Fe"), QStringLiteral(" Fe"));
        auto s = listed(2);
        QVERIFY(s);
        Work *w = s->searchWorks.at(1);
        const double cuL3 = tabulatedEv(QStringLiteral("Cu"), QStringLiteral("L3"));
        w->setReadSpectrum(stepAt(cuL3 + 5.0));
        QVERIFY(!s->edgePicker.isBuilt());
        QTest::mousePress(SearcherForm(*s).WListView->viewport(), Qt::LeftButton, Qt::NoModifier,
                          centreOf(*s, 1, EdgeColumn));
        QVERIFY(s->edgePicker.isBuilt());
        PeriodicTable *table = s->edgePicker.table();
        QVERIFY(table->isVisible());
        QCOMPARE(s->edgePicker.work(), w);
        QCOMPARE(table->selectedNumber, 26);
        QCOMPARE(table->checkedEdge(), QStringLiteral("K"));
        QVERIFY(formChild<QWidget>(*table, "Holes")->isVisibleTo(table));

        QSignalSpy changed(w, &Work::changed);
        formChild<QRadioButton>(*table, "L3Edge")->setChecked(true);
        table->buttonsCtrl.selectNewB(28);
        QCOMPARE(w->aName(), QStringLiteral("Cu"));
        QCOMPARE(w->hole(), QStringLiteral("L3"));
        QCOMPARE(w->edgeLabel(), QStringLiteral("Cu L3"));
        QCOMPARE(w->spectrum().edgeEnergy, cuL3);
        QVERIFY(w->spectrum().normalised);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!table->isVisible());
        QCOMPARE(s->searchWorks.at(0)->edgeLabel(), QString());

        // Opened for the other work, the picker shows that work's choice.
        s->edgePicker.openFor(s->searchWorks.at(0));
        QCOMPARE(table->selectedNumber, 26);
        QCOMPARE(table->checkedEdge(), QStringLiteral("K"));
        table->hide();
    }

    void largePageIsListedInBatches()
    {
        RepositoryServer server;
        const int n = 2 * SearchService::kListBatch + 20;
        server.pageSize = n; // one page holds them all
        QStringList ids;
        for (int i = 1; i <= n; ++i) {
            server.collection.addDocument(document(i));
            ids << QStringLiteral("w%1").arg(i);
        }
        QVERIFY(server.listen(0));
        configureDeployment(tmp.path(), server.baseUrl());
        auto s = listed(0);
        QVERIFY(s);
        QSignalSpy inserted(&s->foundList, &QAbstractItemModel::rowsInserted);
        QSignalSpy replies(&s->service, &SearchService::catalogReplied);
        SearcherForm(*s).Search->click();
        QVERIFY(replies.wait(10000));
        // The reply has been handled: its first batch is listed, the rest waits.
        QCOMPARE(s->foundList.rowCount(), SearchService::kListBatch);
        QVERIFY(s->searching());
        QTRY_VERIFY_WITH_TIMEOUT(!s->searching(), 10000);
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(inserted.at(2).at(1).toInt(), 2 * SearchService::kListBatch);
        QCOMPARE(inserted.at(2).at(2).toInt(), n - 1);
        QStringList listed;
        for (int row = 0; row < s->foundList.rowCount(); ++row)
            listed << s->foundList.index(row, IdColumn).data().toString();
        QCOMPARE(listed, ids);
        QCOMPARE(SearcherForm(*s).Matchs->text(), QString::number(n));
        for (int k = 1; k <= n; ++k)
            QCOMPARE(s->searchWorks.at(k - 1)->number(), k);
        SearcherForm(*s).ClearRemotes->click();
    }

    void stopEndsTheListingOfALargePage()
    {
        RepositoryServer server;
        const int n = 2 * SearchService::kListBatch + 20;
        server.pageSize = n;
        for (int i = 1; i <= n; ++i)
            server.collection.addDocument(document(i));
        QVERIFY(server.listen(0));
        configureDeployment(tmp.path(), server.baseUrl());
        auto s = listed(0);
        QVERIFY(s);
        QSignalSpy replies(&s->service, &SearchService::catalogReplied);
        SearcherForm(*s).Search->click();
        QVERIFY(replies.wait(10000));
        QCOMPARE(s->foundList.rowCount(), SearchService::kListBatch);
        // Stop while the rest of the page waits to be listed: those documents
        // never become works, so none of them is queued or downloaded.
        s->stop();
        QVERIFY(!s->searching());
        QTest::qWait(100);
        QCOMPARE(s->foundList.rowCount(), SearchService::kListBatch);
        QCOMPARE(int(s->searchWorks.size()), SearchService::kListBatch);
        SearcherForm(*s).ClearRemotes->click();
    }

    void saveCellPressesTheButton()
    {
        config.set(QStringLiteral("ENABLE_SAVE_META"), QStringLiteral("1"), QStringLiteral(" 1"));
        auto s = listed(2);
        QVERIFY(s);
        Work *w = s->searchWorks.at(0);
        const int column = s->foundList.columnOf(WorkColumn::SaveMeta);
        QCOMPARE(column, 14);
        QSignalSpy pressed(&s->foundList, &WorkListModel::pressed);
        click(*s, 0, column);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.first().at(0).value<Work *>(), w);
        QCOMPARE(pressed.first().at(1).value<WorkColumn>(), WorkColumn::SaveMeta);
        QCOMPARE(s->foundList.index(0, column).data().toString(), QStringLiteral("Save Meta"));
        // A work keeps the members its enabled saves write, and no others.
        QCOMPARE(s->service.keep.meta, true);
        QCOMPARE(s->service.keep.data, false);
    }

    // The local list is a table of the same kind with its own columns and a
    // header; its cells show the dropped file's state, in their colours, on
    // screen.
    void localListHasAHeader()
    {
        auto s = listed(0);
        QVERIFY(s);
        s->dropped({QUrl::fromLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_rt01.xmu"))});
        QCOMPARE(s->localList.rowCount(), 1);
        const QStringList captions{"No.", "", "E Shift[eV]", "Data File Name", "Edge", "M", "S", "Sim.", "Rank"};
        QCOMPARE(s->localList.columnCount(), int(captions.size()));
        for (int c = 0; c < captions.size(); ++c)
            QCOMPARE(s->localList.headerData(c, Qt::Horizontal).toString(), captions.at(c));
        WorkListView *view = SearcherForm(*s).LListView;
        QVERIFY(view->horizontalHeader()->isVisible());
        QCOMPARE(s->localList.index(0, 0).data().toString(), QStringLiteral("1"));
        QCOMPARE(s->localList.index(0, 3).data().toString(), QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_rt01.xmu"));
        QCOMPARE(s->localList.index(0, 4).data().toString(), QStringLiteral("Cu K"));
        // A shift of six significant digits shows whole in its column.
        s->localWorks.at(0)->setShiftEv(0.00182286);
        const int shiftWidth = view->columnWidth(2);
        QVERIFY2(shiftWidth >= view->fontMetrics().horizontalAdvance(QStringLiteral("0.00182286")),
                 qPrintable(QString::number(shiftWidth)));
        // The data-file cell of a local file keeps its column's colour on screen.
        const QRect cell = view->visualRect(s->localList.index(0, 3));
        const QImage image = view->viewport()->grab().toImage();
        QCOMPARE(image.pixelColor(cell.left() + 2, cell.top() + 2), QColor(255, 250, 220));
        // Ctrl+C copies the selected cells' texts.
        view->setCurrentIndex(s->localList.index(0, 3));
        QTest::keySequence(view, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_rt01.xmu"));
    }
};

QTEST_MAIN(TestWorkList)
#include "tst_worklist.moc"
