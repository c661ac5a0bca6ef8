#include "plot/chartexport.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

namespace {

void fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
}

// The SVG generator and the PDF writer report no write error: the file is
// opened for writing first, and the reason it cannot be goes to `error`.
bool canWrite(const QString &path, QString *error)
{
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        fail(error, probe.errorString());
        return false;
    }
    return true;
}

void paintOnWhite(QPainter &p, const QSize &size, const std::function<void(QPainter *)> &paint)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    paint(&p);
}

bool writePng(const QString &path, const QSize &size, const std::function<void(QPainter *)> &paint, QString *error)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        fail(error, QStringLiteral("the picture of %1x%2 pixels is too large").arg(size.width()).arg(size.height()));
        return false;
    }
    {
        QPainter p(&image);
        paintOnWhite(p, size, paint);
    }
    QImageWriter writer(path, "png");
    if (!writer.write(image)) {
        fail(error, writer.errorString());
        return false;
    }
    return true;
}

bool writeSvg(const QString &path, const QSize &size, const QString &title,
              const std::function<void(QPainter *)> &paint, QString *error)
{
    if (!canWrite(path, error))
        return false;
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    svg.setDescription(QStringLiteral("XAFS spectra"));
    QPainter p;
    if (!p.begin(&svg)) {
        fail(error, QStringLiteral("cannot write the SVG file"));
        return false;
    }
    paintOnWhite(p, size, paint);
    p.end();
    return true;
}

bool writePdf(const QString &path, const QSize &size, const QString &title,
              const std::function<void(QPainter *)> &paint, QString *error)
{
    if (!canWrite(path, error))
        return false;
    // One page of the chart's size, one point per pixel.
    QPdfWriter pdf(path);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("kestixXAFS"));
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&pdf)) {
        fail(error, QStringLiteral("cannot write the PDF file"));
        return false;
    }
    paintOnWhite(p, size, paint);
    p.end();
    return true;
}

} // namespace

ChartFormat chartFormatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return ChartFormat::Png;
    if (suffix == QLatin1String("svg"))
        return ChartFormat::Svg;
    if (suffix == QLatin1String("pdf"))
        return ChartFormat::Pdf;
    return ChartFormat::Unknown;
}

bool writeChart(const QString &path, const QSize &size, const QString &title,
                const std::function<void(QPainter *)> &paint, QString *error)
{
    if (size.width() < 1 || size.height() < 1) {
        fail(error, QStringLiteral("the chart has no size"));
        return false;
    }
    switch (chartFormatOf(path)) {
    case ChartFormat::Png:
        return writePng(path, size, paint, error);
    case ChartFormat::Svg:
        return writeSvg(path, size, title, paint, error);
    case ChartFormat::Pdf:
        return writePdf(path, size, title, paint, error);
    case ChartFormat::Unknown:
        break;
    }
    fail(error, QStringLiteral("the file name must end in .png, .svg or .pdf"));
    return false;
}
