#include "search/gui/windowplacement.h"

#include <algorithm>

#include <QLayout>
#include <QMargins>
#include <QWidget>

namespace {

// Resizes `w` to fit `available` (not below its minimum size) and moves its
// frame inside, keeping its top-left corner where it fits.
void fitInto(QWidget &w, const QRect &available)
{
    const QSize frameExtra = w.frameGeometry().size() - w.geometry().size();
    const QSize room = available.size() - frameExtra;
    w.resize(w.size().boundedTo(room).expandedTo(w.minimumSize()));
    QRect frame = w.frameGeometry();
    frame.moveRight(qMin(frame.right(), available.right()));
    frame.moveBottom(qMin(frame.bottom(), available.bottom()));
    frame.moveLeft(qMax(frame.left(), available.left()));
    frame.moveTop(qMax(frame.top(), available.top()));
    w.move(frame.topLeft());
}

// The narrowest the widget's layout (or its own minimum) allows.
int minimumWidthOf(const QWidget &w)
{
    return qMax(w.minimumWidth(), w.minimumSizeHint().width());
}

// The bottom of `keepVisible` in the main window's coordinates, its layout
// brought up to date first; 0 without a widget.
int clearHeightOf(QWidget &mainWindow, const QWidget *keepVisible)
{
    if (!keepVisible)
        return 0;
    if (mainWindow.layout())
        mainWindow.layout()->activate();
    return keepVisible->mapTo(&mainWindow, QPoint(0, keepVisible->height())).y();
}

// The frame the window manager gave `w`, around its contents.
QMargins frameMarginsOf(const QWidget &w)
{
    const QRect frame = w.frameGeometry();
    const QRect inner = w.geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// The viewer below the main window's first `keepClear` pixels, from the main
// window's left edge to the screen's right edge.
// The viewer's height below the main window's first `keepClear` pixels,
// down to `bottom` (a global y, the last row its frame may take).
int heightUnder(const QWidget &viewer, const QWidget &mainWindow, int keepClear, int bottom)
{
    const QSize frameExtra = viewer.frameGeometry().size() - viewer.geometry().size();
    const int top = mainWindow.mapToGlobal(QPoint(0, keepClear)).y() + 1;
    return bottom + 1 - top - frameExtra.height();
}

void placeUnder(QWidget &viewer, const QWidget &mainWindow, int keepClear, const QRect &available, int bottom = -1)
{
    const QSize frameExtra = viewer.frameGeometry().size() - viewer.geometry().size();
    const int top = mainWindow.mapToGlobal(QPoint(0, keepClear)).y() + 1;
    const int left = mainWindow.frameGeometry().left();
    const int lowest = bottom >= 0 ? std::min(bottom, available.bottom()) : available.bottom();
    const QSize room(available.right() + 1 - left - frameExtra.width(), lowest + 1 - top - frameExtra.height());
    viewer.resize(room.expandedTo(viewer.minimumSize()));
    viewer.move(left, top);
    fitInto(viewer, available);
}

} // namespace

void placeWindows(QWidget &mainWindow, QWidget &viewer, const QRect &available, const QWidget *keepVisible)
{
    ViewerBelow below;
    below.keepVisible = keepVisible;
    placeWindows(mainWindow, viewer, available, below);
}

void placeWindows(QWidget &mainWindow, QWidget &viewer, const QRect &available, const ViewerBelow &below)
{
    const QWidget *keepVisible = below.keepVisible;
    fitInto(mainWindow, available);
    fitInto(viewer, available);
    // Side by side: where the two are wider than the screen, each gives up
    // width down to its layout's minimum, the main window first.
    const int excess = mainWindow.frameGeometry().width() + viewer.frameGeometry().width() - available.width();
    const int spare = mainWindow.width() - minimumWidthOf(mainWindow) + viewer.width() - minimumWidthOf(viewer);
    if (excess > 0 && excess > spare) {
        int bottom = -1;
        if (below.keepClearBelow)
            bottom = below.keepClearBelow->mapToGlobal(QPoint(0, 0)).y() - 1;
        int keepClear = clearHeightOf(mainWindow, keepVisible);
        const int lowest = bottom >= 0 ? std::min(bottom, available.bottom()) : available.bottom();
        if (below.orBelow && heightUnder(viewer, mainWindow, keepClear, lowest) < below.minHeight)
            keepClear = clearHeightOf(mainWindow, below.orBelow);
        placeUnder(viewer, mainWindow, keepClear, available, bottom);
        return;
    }
    if (excess > 0) {
        const int mainSpare = mainWindow.width() - minimumWidthOf(mainWindow);
        const int mainCut = qBound(0, excess, mainSpare);
        mainWindow.resize(mainWindow.width() - mainCut, mainWindow.height());
        const int viewerCut = qBound(0, excess - mainCut, viewer.width() - minimumWidthOf(viewer));
        viewer.resize(viewer.width() - viewerCut, viewer.height());
    }
    // The pair starts far enough left for the viewer to fit beside the main window.
    const int pairWidth = mainWindow.frameGeometry().width() + viewer.frameGeometry().width();
    const QPoint mainAt = mainWindow.frameGeometry().topLeft();
    mainWindow.move(qMax(available.left(), qMin(mainAt.x(), available.right() + 1 - pairWidth)), mainAt.y());
    fitInto(mainWindow, available);
    viewer.move(mainWindow.frameGeometry().topRight() + QPoint(1, 0));
    fitInto(viewer, available);
}

void placeBelow(QWidget &w, QWidget &mainWindow, const QWidget *keepVisible, const QRect &available)
{
    const int keepClear = clearHeightOf(mainWindow, keepVisible);
    // A window the window manager has not framed yet will get a frame like
    // the main window's; until then a move places its contents, not its frame.
    const bool framed = w.frameGeometry() != w.geometry();
    const QMargins frame = framed ? QMargins() : frameMarginsOf(mainWindow);
    const QSize frameExtra = framed ? w.frameGeometry().size() - w.geometry().size()
                                    : QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect room(available.left() + frame.left(), available.top() + frame.top(),
                     available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    fitInto(w, framed ? available : room);
    const int top = mainWindow.mapToGlobal(QPoint(0, keepClear)).y() + 1;
    const int height = available.bottom() + 1 - top - frameExtra.height();
    if (height >= w.minimumSizeHint().height() && height >= w.minimumHeight())
        w.resize(w.width(), qMin(w.height(), height));
    // Right of the main window, where no list is (over the viewer when it
    // stands there), when the window fits there; else below the search
    // rows, from the main window's left edge.
    const int rightRoom = available.right() - mainWindow.frameGeometry().right() - frameExtra.width();
    if (rightRoom >= std::max(w.minimumWidth(), w.minimumSizeHint().width())) {
        w.resize(std::min(w.width(), rightRoom), w.height());
        w.move(QPoint(mainWindow.frameGeometry().right() + 1, top) + QPoint(frame.left(), frame.top()));
    } else {
        w.move(QPoint(mainWindow.frameGeometry().left(), top) + QPoint(frame.left(), frame.top()));
    }
    fitInto(w, framed ? available : room);
}
