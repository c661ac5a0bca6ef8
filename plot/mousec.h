#pragma once
// Mouse state over one widget. The widget feeds its events in through the
// record operations; every change is announced by a signal, emitted
// synchronously, so a connected slot sees the state of the event that
// triggered it.

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QWheelEvent;

// A mouse position in widget pixels (coordinates truncated toward zero).
struct MPos
{
    int x = 0;
    int y = 0;
    QPoint toPoint() const { return QPoint(x, y); }
    bool operator==(const MPos &o) const { return x == o.x && y == o.y; }
    bool operator!=(const MPos &o) const { return !(*this == o); }
};

class MouseC : public QObject
{
    Q_OBJECT

public:
    explicit MouseC(QObject *parent = nullptr);

    MPos prevPos;         // pos before the latest move, press or release
    MPos pos;             // current position
    MPos pressPos;        // position of the latest press
    MPos releasePos;      // position of the latest release
    MPos dclickPos;       // position of the latest double click
    bool pressed = false; // between a press and the next release
    int button = 0;       // Qt::MouseButton of the latest event
    int pressButton = 0;
    int releaseButton = 0;
    int dclickButton = 0;
    int modifiers = 0; // Qt::KeyboardModifiers of the latest event
    int pressModifiers = 0;
    int releaseModifiers = 0;
    int dclickModifiers = 0;
    bool inside = false; // the mouse is inside the widget

    void recordMove(QMouseEvent *e);
    void recordPress(QMouseEvent *e);
    void recordRelease(QMouseEvent *e);
    void recordDoubleClick(QMouseEvent *e);
    void recordWheel(QWheelEvent *e);
    void recordEnter();
    void recordLeave();

    // Position of an event's first point, truncated toward zero.
    static MPos positionOf(QMouseEvent *e);

signals:
    void mMoved();
    void mPressed();
    void mReleased();
    void mDClicked();
    void wMoved(int step);
    void mEntered();
    void mLeaved();
    void mEnterLeave(bool f);
};
