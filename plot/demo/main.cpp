// Chart demonstration: kxPlot's DispA, ChCoord and DrawText in one window.
#include "plot/demo/chartdemo.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ChartDemo demo;
    demo.resize(800, 560);
    demo.show();
    return app.exec();
}
