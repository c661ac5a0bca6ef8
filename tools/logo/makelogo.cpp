// Draws the application logo once: a normalised absorption-edge curve (a
// smooth step with a white line and decaying fine-structure wiggles) over a
// soft disc, with the name below. The desktop icon is the same design
// without the name, with bolder lines so that it reads at 16 pixels, written
// as SVG (the hicolor sizes are rendered from it at build time by
// renderIcon).
//   makeLogo OUT.png          the logo picture, 442 x 442
//   makeLogo --icon OUT.svg   the icon
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {

// The curve's energy range (eV relative to the edge) and the height its
// plot gives to the highest value.
constexpr double kFromEv = -40.0;
constexpr double kSpanEv = 200.0;
constexpr double kTopValue = 1.65;

double edgeCurve(double e)
{
    // e in eV relative to the edge; pre-edge near 0, post-edge near 1.
    const double step = 0.5 + std::atan(e / 3.0) / M_PI;
    const double whiteLine = 0.55 * std::exp(-std::pow((e - 8.0) / 6.0, 2));
    const double k = e > 0 ? std::sqrt(e) : 0.0;
    const double exafs = e > 15 ? 0.12 * std::sin(1.9 * k) * std::exp(-(e - 15) / 90.0) : 0.0;
    return step + whiteLine + exafs;
}

// The curve's point i of n in `plot`.
QPointF curvePoint(const QRectF &plot, int i, int n)
{
    const double e = kFromEv + kSpanEv * i / n;
    return {plot.left() + plot.width() * i / n, plot.bottom() - plot.height() * edgeCurve(e) / kTopValue};
}

int drawLogo(const QString &out)
{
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
        const QPointF pt = curvePoint(plot, i, n);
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
    return img.save(out) ? 0 : 1;
}

QString number(double v)
{
    return QString::number(v, 'f', 1);
}

// The icon on a 256 canvas: the logo's disc, axes and curve, centred.
int writeIcon(const QString &path)
{
    const QRectF plot(44, 52, 172, 150);
    QString curve;
    const int n = 120;
    for (int i = 0; i <= n; ++i) {
        const QPointF pt = curvePoint(plot, i, n);
        curve += QStringLiteral("%1%2 %3").arg(i == 0 ? QStringLiteral("M") : QStringLiteral(" L"), number(pt.x()),
                                               number(pt.y()));
    }
    const QString svg =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!-- The kestixXAFS icon: the logo's normalised absorption edge over its disc\n"
            "     (written by tools/logo/makelogo.cpp, which draws the logo too). -->\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
            "  <defs>\n"
            "    <radialGradient id=\"disc\" cx=\"128\" cy=\"128\" r=\"128\" gradientUnits=\"userSpaceOnUse\">\n"
            "      <stop offset=\"0\" stop-color=\"#ebf2ff\"/>\n"
            "      <stop offset=\"0.8\" stop-color=\"#b4c8f0\"/>\n"
            "      <stop offset=\"1\" stop-color=\"#7896dc\" stop-opacity=\"0.35\"/>\n"
            "    </radialGradient>\n"
            "    <linearGradient id=\"ink\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" gradientUnits=\"userSpaceOnUse\">\n"
            "      <stop offset=\"0\" stop-color=\"#1911ff\"/>\n"
            "      <stop offset=\"1\" stop-color=\"#c81e5a\"/>\n"
            "    </linearGradient>\n"
            "  </defs>\n"
            "  <circle cx=\"128\" cy=\"128\" r=\"126\" fill=\"url(#disc)\"/>\n"
            "  <path d=\"M%1 %2 L%1 %4 L%3 %4\" fill=\"none\" stroke=\"#3c3c6e\" stroke-width=\"8\"\n"
            "        stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
            "  <path d=\"%5\" fill=\"none\" stroke=\"url(#ink)\" stroke-width=\"15\"\n"
            "        stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
            "</svg>\n")
            .arg(number(plot.left()), number(plot.top()), number(plot.right()), number(plot.bottom()), curve);
    QFile file(path);
    const QByteArray bytes = svg.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args.first() == QLatin1String("--icon"))
        return writeIcon(args.at(1));
    return drawLogo(args.isEmpty() ? QStringLiteral("logo.png") : args.first());
}
