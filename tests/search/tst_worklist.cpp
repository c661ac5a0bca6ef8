// The works table of the main window, offscreen: rows come in one insertion
// per batch; a work that changes reports its own row only; a click in the
// Show, M or S cell checks the work's own box (S stays exclusive), a click in
// a save cell presses the work's button, the header's box shows or hides all
// works; an edited shift is applied as when the field is left; the mouse
// over a label cell is the mouse over that label (the viewer is told), and a
// press on the Edge cell builds and opens the work's edge picker. A catalog
// reply of many documents is listed over several passes of the event loop,
// in order, and the search counts as running until the last is listed.
#include "config/config.h"
#include "elements/gui/periodictable.h"
#include "elements/xraydata.h"
#include "repository/server.h"
#include "search/gui/searcher.h"
#include "tests/work/workfixture.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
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
    IdColumn = 12
};

QJsonObject document(int i)
{
    return {{QStringLiteral("id"), QStringLiteral("w%1").arg(i)},
            {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}},
            {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge")}}};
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
        for (int i = 1; i <= n; ++i) {
            auto *w = new Work(i, document(i));
            s->searchWorks.addWork(w);
            s->selectGroup.addButton(w->SSelect);
            batch << w;
        }
        s->listFoundWorks(batch);
        s->resize(1200, 600);
        s->show();
        if (!QTest::qWaitForWindowExposed(s.get()))
            return nullptr;
        return s;
    }

    static QPoint centreOf(Searcher &s, int row, int column)
    {
        return s.WListView->visualRect(s.foundList.index(row, column)).center();
    }

    // The mouse moves over a cell, no button pressed.
    static void moveTo(Searcher &s, int row, int column)
    {
        const QPointF at = centreOf(s, row, column);
        QWidget *viewport = s.WListView->viewport();
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }

    static void click(Searcher &s, int row, int column)
    {
        QTest::mouseClick(s.WListView->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(s, row, column));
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
            for (int i = first; i < first + (first == 1 ? 10 : 5); ++i) {
                auto *w = new Work(i, document(i));
                s->searchWorks.addWork(w);
                batch << w;
            }
            s->listFoundWorks(batch);
        }
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 9);
        QCOMPARE(inserted.at(1).at(1).toInt(), 10);
        QCOMPARE(inserted.at(1).at(2).toInt(), 14);
        QCOMPARE(s->foundList.rowCount(), 15);
        QCOMPARE(s->foundList.index(14, IdColumn).data().toString(), QStringLiteral("w15"));
        QCOMPARE(s->foundList.rowOf(s->searchWorks.works.at(14)), 14);
    }

    // A change of one work repaints its row, not the list.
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
        Work *w = s->searchWorks.works.at(2);
        QSignalSpy changed(&s->foundList, &QAbstractItemModel::dataChanged);
        switch (change) {
        case 0:
            w->markPicked(true);
            break;
        case 1:
            w->Rank->setText(QStringLiteral("1"));
            break;
        case 2:
            w->MSelect->setChecked(true);
            break;
        case 3:
            w->getZip(QStringLiteral("T-0"), QStringLiteral("Cu"), QStringLiteral("K"));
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
        if (change == 0) {
            // The picked look: the No cell and the row's separator colour.
            QCOMPARE(s->foundList.index(2, NoColumn).data(Qt::BackgroundRole).value<QBrush>().color(),
                     QColor(255, 255, 200));
            QCOMPARE(w->SepLine->styleSheet(), QStringLiteral("background-color: rgb(237, 51, 59);"));
        }
        if (change == 3)
            QCOMPARE(s->foundList.index(2, DataColumn).data(Qt::BackgroundRole).value<QBrush>().color(),
                     QColor(255, 243, 162));
        if (change == 4) {
            const QModelIndex data = s->foundList.index(2, DataColumn);
            QCOMPARE(data.data().toString(), QStringLiteral("stopped"));
            QCOMPARE(data.data(Qt::ToolTipRole).toString(), QStringLiteral("stopped"));
            QCOMPARE(data.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(176, 192, 192));
        }
    }

    // Texts from the catalog show as the text they are: markup is not
    // rendered (in the cell's tooltip either), a line end or a direction
    // override in an id shows as an escape.
    void catalogTextsArePlain()
    {
        auto s = listed(2);
        QVERIFY(s);
        Work *w = s->searchWorks.works.at(1);
        w->ID->setText(QString::fromUtf16(u"<b>bold</b>\nline\u202Eexe"));
        const QModelIndex id = s->foundList.index(1, IdColumn);
        QCOMPARE(id.data().toString(), QStringLiteral("<b>bold</b>\\nline\\u202eexe"));
        QCOMPARE(id.data(Qt::ToolTipRole).toString(),
                 QString::fromUtf16(u"<p style=\"white-space:pre-wrap\">&lt;b&gt;bold&lt;/b&gt;\nline\u202Eexe</p>"));
        QCOMPARE(w->ID->textFormat(), Qt::PlainText);
    }

    // A marked label (an unusual normalisation) shows in italics in its cell.
    void markedLabelShowsInItalics()
    {
        auto s = listed(2);
        QVERIFY(s);
        Work *w = s->searchWorks.works.at(1);
        QVERIFY(!s->foundList.index(1, DataColumn).data(Qt::FontRole).isValid());
        w->DataFileName->setProperty(Work::kMarkedProperty, true);
        QVERIFY(s->foundList.index(1, DataColumn).data(Qt::FontRole).value<QFont>().italic());
        QVERIFY(!s->foundList.index(0, DataColumn).data(Qt::FontRole).isValid());
    }

    void clicksCheckTheWorksBoxes()
    {
        auto s = listed(3);
        QVERIFY(s);
        Work *first = s->searchWorks.works.at(0);
        Work *second = s->searchWorks.works.at(1);
        QSignalSpy updated(first, &Work::updated);
        click(*s, 0, ShowColumn);
        QVERIFY(!first->Show->isChecked());
        QCOMPARE(updated.count(), 1);
        QCOMPARE(s->foundList.index(0, ShowColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        click(*s, 0, ShowColumn);
        QVERIFY(first->Show->isChecked());

        click(*s, 1, MColumn);
        QVERIFY(second->MSelect->isChecked());

        // S is one choice among all works.
        click(*s, 0, SColumn);
        QVERIFY(first->SSelect->isChecked());
        click(*s, 1, SColumn);
        QVERIFY(second->SSelect->isChecked());
        QVERIFY(!first->SSelect->isChecked());
        click(*s, 1, SColumn);
        QVERIFY(second->SSelect->isChecked());

        // A box the work has disabled (no data) does not change.
        second->Show->setChecked(false);
        second->Show->setEnabled(false);
        click(*s, 1, ShowColumn);
        QVERIFY(!second->Show->isChecked());
        QVERIFY(!(s->foundList.flags(s->foundList.index(1, ShowColumn)) & Qt::ItemIsEnabled));
    }

    void headerBoxShowsOrHidesAll()
    {
        auto s = listed(3);
        QVERIFY(s);
        QHeaderView *header = s->WListView->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(ShowColumn) + header->sectionSize(ShowColumn) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(!s->headerWork->Show->isChecked());
        for (const Work *w : s->searchWorks.works)
            QVERIFY(!w->Show->isChecked());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        for (const Work *w : s->searchWorks.works)
            QVERIFY(w->Show->isChecked());
    }

    // An edited shift is applied as when the field is left; text that is no
    // number shifts by 0.
    void editedShiftIsApplied_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("shift");
        QTest::newRow("number") << "2.5" << 2.5;
        QTest::newRow("no number") << "abc" << 0.0;
    }
    void editedShiftIsApplied()
    {
        QFETCH(QString, text);
        QFETCH(double, shift);
        auto s = listed(2);
        QVERIFY(s);
        Work *w = s->searchWorks.works.at(1);
        w->spectrum.dx = 7.0;
        QSignalSpy updated(w, &Work::updated);
        const QModelIndex cell = s->foundList.index(1, ShiftColumn);
        QVERIFY(s->foundList.flags(cell) & Qt::ItemIsEditable);
        QVERIFY(s->foundList.setData(cell, text));
        QCOMPARE(w->ShiftEeV->text(), text);
        QCOMPARE(w->spectrum.dx, shift);
        QCOMPARE(w->spectrum.norm.dx, shift);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(cell.data().toString(), text);
        // Similarity and rank are written by the comparison only.
        QVERIFY(!(s->foundList.flags(s->foundList.index(1, 8)) & Qt::ItemIsEditable));
    }

    void mouseOverLabelsTellsTheViewer()
    {
        auto s = listed(3);
        QVERIFY(s);
        QSignalSpy in(&s->searchWorks, &Works::mIn);
        QSignalSpy out(&s->searchWorks, &Works::mOut);
        moveTo(*s, 0, IdColumn);
        QCOMPARE(in.count(), 1);
        QCOMPARE(in.last().at(0).value<Work *>(), s->searchWorks.works.at(0));
        moveTo(*s, 1, DataColumn);
        QCOMPARE(out.count(), 1);
        QCOMPARE(out.last().at(0).value<Work *>(), s->searchWorks.works.at(0));
        QCOMPARE(in.count(), 2);
        QCOMPARE(in.last().at(0).value<Work *>(), s->searchWorks.works.at(1));
        // Not a label: the mouse has left the work's labels.
        moveTo(*s, 1, ShowColumn);
        QCOMPARE(out.count(), 2);
        QCOMPARE(in.count(), 2);
        moveTo(*s, 2, NoColumn);
        QCOMPARE(in.count(), 3);
        // Out of the table.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(s->WListView->viewport(), &leave);
        QCOMPARE(out.count(), 3);
        QCOMPARE(out.last().at(0).value<Work *>(), s->searchWorks.works.at(2));
    }

    // The picker is built when the Edge cell is first pressed, with the
    // configured element and the K edge, and opens.
    void edgeCellOpensThePicker()
    {
        config.set(QStringLiteral("ELEMENT_NAME"), QStringLiteral("Fe"), QStringLiteral(" Fe"));
        auto s = listed(2);
        QVERIFY(s);
        Work *w = s->searchWorks.works.at(1);
        for (const Work *each : s->searchWorks.works)
            QVERIFY(!each->edgePicker);
        QTest::mousePress(s->WListView->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(*s, 1, EdgeColumn));
        QVERIFY(w->edgePicker);
        QVERIFY(w->edgePicker->isVisible());
        QCOMPARE(w->edgePicker->selectedNumber, 26);
        QVERIFY(w->edgePicker->KEdge->isChecked());
        QVERIFY(w->edgePicker->Holes->isVisibleTo(w->edgePicker.get()));
        QVERIFY(!s->searchWorks.works.at(0)->edgePicker);
        w->edgePicker->hide();
    }

    void largePageIsListedInBatches()
    {
        RepositoryServer server;
        const int n = 2 * Searcher::kListBatch + 20;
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
        QSignalSpy replies(s->netManager.get(), &QNetworkAccessManager::finished);
        s->Search->click();
        QVERIFY(replies.wait(10000));
        // The reply has been handled: its first batch is listed, the rest waits.
        QCOMPARE(s->foundList.rowCount(), Searcher::kListBatch);
        QVERIFY(s->searching());
        QVERIFY(!s->QueryElem->styleSheet().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!s->searching(), 10000);
        QCOMPARE(s->QueryElem->styleSheet(), QString());
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(inserted.at(2).at(1).toInt(), 2 * Searcher::kListBatch);
        QCOMPARE(inserted.at(2).at(2).toInt(), n - 1);
        QStringList listed;
        for (int row = 0; row < s->foundList.rowCount(); ++row)
            listed << s->foundList.index(row, IdColumn).data().toString();
        QCOMPARE(listed, ids);
        QCOMPARE(s->Matchs->text(), QString::number(n));
        for (int k = 1; k <= n; ++k)
            QCOMPARE(s->searchWorks.works.at(k - 1)->No->text(), QString::number(k));
        s->ClearRemotes->click();
    }

    void stopEndsTheListingOfALargePage()
    {
        RepositoryServer server;
        const int n = 2 * Searcher::kListBatch + 20;
        server.pageSize = n;
        for (int i = 1; i <= n; ++i)
            server.collection.addDocument(document(i));
        QVERIFY(server.listen(0));
        configureDeployment(tmp.path(), server.baseUrl());
        auto s = listed(0);
        QVERIFY(s);
        QSignalSpy replies(s->netManager.get(), &QNetworkAccessManager::finished);
        s->Search->click();
        QVERIFY(replies.wait(10000));
        QCOMPARE(s->foundList.rowCount(), Searcher::kListBatch);
        // Stop while the rest of the page waits to be listed: those documents
        // never become works, so none of them is queued or downloaded.
        s->stop();
        QVERIFY(!s->searching());
        QCOMPARE(s->QueryElem->styleSheet(), QString());
        QTest::qWait(100);
        QCOMPARE(s->foundList.rowCount(), Searcher::kListBatch);
        QCOMPARE(int(s->searchWorks.works.size()), Searcher::kListBatch);
        s->ClearRemotes->click();
    }

    void saveCellPressesTheButton()
    {
        config.set(QStringLiteral("ENABLE_SAVE_META"), QStringLiteral("1"), QStringLiteral(" 1"));
        auto s = listed(2);
        QVERIFY(s);
        Work *w = s->searchWorks.works.at(0);
        const int column = s->foundList.columnOf(w, w->SaveMeta);
        QCOMPARE(column, 14);
        QSignalSpy clicked(w->SaveMeta, &QPushButton::clicked);
        click(*s, 0, column);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(s->foundList.index(0, column).data().toString(), w->SaveMeta->text());
    }
};

QTEST_MAIN(TestWorkList)
#include "tst_worklist.moc"
