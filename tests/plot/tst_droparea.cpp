// DropArea: every drag accepted; drops emit their URLs in order.

#include "plot/gui/droparea.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

// Sends synthetic drag and drop events straight to a DropArea and checks what it accepts and what
// its dropped signal carries. The drop tests go through dragAndDrop, which delivers synchronously,
// so a QSignalSpy can be read as soon as it returns. No window is shown and no file is opened; the
// paths are just text inside URLs.
class TestDropArea : public QObject
{
    Q_OBJECT

    // As a drag arrives: it enters, then drops.
    static void dragAndDrop(DropArea &a, QMimeData &data)
    {
        // The enter has to come first: QApplication passes a drop on to the widget that accepted
        // the drag's entry.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&a, &enter);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&a, &drop);
    }

private slots:
    void acceptsDrops()
    {
        DropArea a;
        QVERIFY(a.acceptDrops());
    }

    void dragEnterAcceptedWhateverTheData_data()
    {
        QTest::addColumn<bool>("withUrls");
        QTest::newRow("file URLs") << true;
        QTest::newRow("plain text") << false;
    }
    void dragEnterAcceptedWhateverTheData()
    {
        QFETCH(bool, withUrls);
        DropArea a;
        a.resize(100, 100);
        QMimeData data;
        if (withUrls)
            data.setUrls({QUrl::fromLocalFile("/tmp/a.dat")});
        else
            data.setText("just some text");
        QDragEnterEvent e(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts refused, so the acceptance checked below must come from the widget's own handler.
        e.ignore();
        QApplication::sendEvent(&a, &e);
        QVERIFY(e.isAccepted());
        QCOMPARE(e.dropAction(), Qt::CopyAction);
    }

    void dropThreeFiles()
    {
        DropArea a;
        a.resize(100, 100);
        QSignalSpy dropped(&a, &DropArea::dropped);
        const QList<QUrl> urls = {QUrl::fromLocalFile("/data/zeta.dat"), QUrl::fromLocalFile("/data/alpha 2.txt"),
                                  QUrl::fromLocalFile("/other/m.9809")};
        QMimeData data;
        data.setUrls(urls);
        dragAndDrop(a, data);
        QCOMPARE(dropped.count(), 1);
        const QList<QUrl> got = dropped.at(0).at(0).value<QList<QUrl>>();
        QCOMPARE(got, urls); // in the drag's order, not sorted
        QVERIFY(got.at(0).isLocalFile());
        QCOMPARE(got.at(1).toLocalFile(), QStringLiteral("/data/alpha 2.txt"));
    }

    // A drop without URLs still emits once, with an empty list; the text looks like a path but is
    // not turned into a URL.
    void dropPlainText()
    {
        DropArea a;
        QSignalSpy dropped(&a, &DropArea::dropped);
        QMimeData data;
        data.setText("/data/not-a-url.dat");
        dragAndDrop(a, data);
        QCOMPARE(dropped.count(), 1);
        QVERIFY(dropped.at(0).at(0).value<QList<QUrl>>().isEmpty());
    }
};

QTEST_MAIN(TestDropArea)
#include "tst_droparea.moc"
