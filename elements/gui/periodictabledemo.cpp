// Small harness: shows the periodic-table picker on its own.
//   periodicTableDemo [--multi] [--holes] [--ja] [--tooltip Z]
#include "elements/gui/periodictable.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Installed before the window is built, since the constructor already sets translated texts.
    QTranslator translator;
    if (args.contains(QStringLiteral("--ja")) && translator.load(QStringLiteral(":kestixXAFS_ja_JP")))
        app.installTranslator(&translator);

    loadBuiltInXrayData();
    PeriodicTable pt;
    pt.setMode(args.contains(QStringLiteral("--multi")) ? 1 : 0);
    if (args.contains(QStringLiteral("--holes")))
        pt.showEdgeChoice(true);
    // Fills the tooltips now, so the first show finds them done.
    pt.fillElementInfo();
    pt.buttonsCtrl.selectNewB(25); // Fe, as an owner would select its element
    // Connected after the preselection, so just later picks are printed.
    QObject::connect(&pt, &PeriodicTable::selected, [](int z) { qInfo("selected %d", z); });
    pt.show();

    const int tip = args.indexOf(QStringLiteral("--tooltip"));
    // Index 0 is the program name, so a real option lies above it; its value must follow.
    if (tip > 0 && tip + 1 < args.size()) {
        const int z = args.at(tip + 1).toInt();
        // Fires once the event loop runs, when the button has a screen position. pt outlives
        // exec(), while z is copied because its block ends first.
        QTimer::singleShot(500, [&pt, z]() {
            if (QAbstractButton *b = pt.buttonsCtrl.button(z - 1))
                QToolTip::showText(b->mapToGlobal(QPoint(b->width() / 2, b->height())), b->toolTip(), b);
        });
    }
    return app.exec();
}
