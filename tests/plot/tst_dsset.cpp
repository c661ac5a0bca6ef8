// The pen set of a spectrum's drawing states.
#include "plot/dsset.h"

#include <QtTest>

// Checks the pens a default DSSet holds and the pen its static helper builds from a colour and a
// width.
class TstDSSet : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAreBlackWidthOne();
    void penHelper();
};

void TstDSSet::defaultsAreBlackWidthOne()
{
    const DSSet set;
    for (const QPen &p : {set.normal, set.highlight, set.fitLines, set.edgeMark, set.mSelected, set.sSelected}) {
        QCOMPARE(p.color(), QColor(0, 0, 0));
        QCOMPARE(p.color().alpha(), 255);
        QCOMPARE(p.width(), 1);
    }
}

void TstDSSet::penHelper()
{
    const QPen p = DSSet::pen(QColor(0, 192, 255), 2);
    QCOMPARE(p.color(), QColor(0, 192, 255));
    QCOMPARE(p.width(), 2);
    QCOMPARE(p.style(), Qt::SolidLine);
}

// No application object is created: QPen and QColor are plain values that work without one.
QTEST_APPLESS_MAIN(TstDSSet)
#include "tst_dsset.moc"
