// Draws the application logo once: a normalised absorption-edge curve (a
// smooth step with a white line and decaying fine-structure wiggles) over a
// soft disc, with the name below. Run: makeLogo OUT.png
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

static double edgeCurve(double e)
{
    // e in eV relative to the edge; pre-edge near 0, post-edge near 1.
    const double step = 0.5 + std::atan(e / 3.0) / M_PI;
    const double whiteLine = 0.55 * std::exp(-std::pow((e - 8.0) / 6.0, 2));
    const double k = e > 0 ? std::sqrt(e) : 0.0;
    const double exafs = e > 15 ? 0.12 * std::sin(1.9 * k) * std::exp(-(e - 15) / 90.0) : 0.0;
    return step + whiteLine + exafs;
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int size = 442;
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QRadialGradient disc(size / 2.0, size / 2.0, size / 2.0);
    disc.setColorAt(0.0, QColor(235, 242, 255, 230));
    disc.setColorAt(0.8, QColor(180, 200, 240, 170));
    disc.setColorAt(1.0, QColor(120, 150, 220, 0));
    p.setBrush(disc);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0, 0, size, size));

    // Axes.
    const QRectF plot(70, 90, 300, 220);
    p.setPen(QPen(QColor(60, 60, 110, 200), 3));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());

    // The edge curve from -40 eV to +160 eV.
    QPainterPath path;
    const int n = 400;
    for (int i = 0; i <= n; ++i) {
        const double e = -40 + 200.0 * i / n;
        const double y = edgeCurve(e);
        const QPointF pt(plot.left() + plot.width() * i / n, plot.bottom() - plot.height() * y / 1.65);
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    QLinearGradient ink(plot.topLeft(), plot.bottomRight());
    ink.setColorAt(0, QColor(25, 17, 255));
    ink.setColorAt(1, QColor(200, 30, 90));
    p.setPen(QPen(QBrush(ink), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);

    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(25, 17, 255));
    p.drawText(QRectF(0, 322, size, 56), Qt::AlignCenter, QStringLiteral("Kestix XAFS"));
    f.setPixelSize(22);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(60, 60, 110));
    p.drawText(QRectF(0, 372, size, 30), Qt::AlignCenter, QStringLiteral("DB"));
    p.end();
    return img.save(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("logo.png")) ? 0 : 1;
}
