#pragma once
// Text for charts: strings drawn into rectangles with Qt alignment flags,
// optionally at the point size that makes them fit (fitMode 1), rotated
// text, legend check boxes, columns and two-column tables, and a list of
// occupied rectangles for avoiding overlaps.
//
// Every operation first normalises the rectangle it is given (negative
// width or height made positive, the corner moved accordingly) and leaves
// the painter's font (and its transformation) as it found it.

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>

class QMouseEvent;
class QPainter;

class DrawText : public QObject
{
    Q_OBJECT

public:
    explicit DrawText(QObject *parent = nullptr);

    QList<QRectF> occupied;                     // rectangles used by labels
    QColor boxLineColor = QColor(0, 220, 220);  // outline of legend boxes
    QColor boxOnColor = QColor(170, 255, 170);  // fill of a box that is on
    QColor boxOffColor = QColor(140, 180, 140); // fill of a box that is off
    QColor textColor = QColor(0, 0, 0);         // legend labels

    // Makes w and h non-negative without moving the covered area.
    static void normalize(QRectF &r);

    // Draws text in rect (normalised in the caller's variable). With fitMode
    // 1 the size is chosen so that the text fits, capped at maxPointSize when
    // that is positive; the result is then the text's bounding rectangle at
    // 10 pt from the origin (only its size matters), else an empty rectangle.
    QRectF drawTextFitted(QPainter *painter, QRectF &rect, QFont font, int flags, int fitMode, QString text,
                          double maxPointSize);
    // Point size at which text (default font) just fits rect.
    double fitPointSize(QPainter *painter, QRectF rect, QFont font, int flags, QString text);
    // Text rotated by angleDeg degrees and centred on the corner (x, y) of the
    // normalised box; returns what drawTextFitted returns.
    QRectF drawTextRotated(QPainter *painter, double angleDeg, QRectF box, QFont font, int flags, int fitMode,
                           QString text, double maxPointSize, bool fillBackground, QColor background);
    QRectF textBounds(QPainter *painter, QRectF &rect, QFont &font, int flags, int fitMode, QString text);
    // Strictly inside the square x < px < x + size, bottom - size < py < bottom.
    bool isInBox(QMouseEvent *e, int x, int bottom, int size);
    void drawCheckBox(QPainter *painter, bool on, QString label, int x, int width, int bottom, int size);
    void drawTextColumn(QPainter *painter, QRectF rect, double dx, double dy, QFont &font, int flags, int fitMode,
                        QStringList texts, double maxPointSize);
    void drawTextTable(QPainter *painter, QRectF rect, double dx, double dy, QFont &font, QStringList left,
                       QStringList right, double maxPointSize);
    void addOccupied(QRectF r);
    bool overlapsOccupied(QRectF r);

    // Size given to a column or table font when there is nothing to fit.
    static constexpr int emptyListPointSize = 90000;

private:
    // The fitted font of drawTextFitted for rectangle size w x h; measure is
    // the bounding rectangle at 10 pt. Returns false when no positive size
    // fits (the text is then not drawn).
    bool fittedFont(QPainter *painter, const QFont &font, int flags, const QString &text, double w, double h,
                    double maxPointSize, QFont &fitted, QRectF &measure);
};
