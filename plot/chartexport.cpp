/*
 * Turns a paint callback into a .png, .svg or .pdf file. writeChart and writeFigure pick the
 * format from the suffix, build a ChartPage saying how many device units the drawing covers and at
 * what resolution, and pass both to the writer of that format. The writer draws on a white ground
 * into a memory buffer and, once the painter has ended, hands the bytes to writeBytes. A drawing
 * that cannot be started or encoded returns false before that point, so the file at the path is
 * not touched by it.
 */
#include "plot/chartexport.h"

#include "comLib/safefile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cmath>

namespace {

constexpr double kMmPerInch = 25.4;

using PagePainter = std::function<void(QPainter *, const ChartPage &)>;

void fail(QString *error, const QString &why)
{
    // Callers may pass no `error`; the reason is then dropped and the false they return is all the
    // caller learns.
    if (error)
        *error = why;
}

// Every format is drawn into memory first and then written through the one
// write function, which checks every write (the SVG generator and the PDF
// writer report none of their own) and replaces the file only when all of
// it is written.
bool writeBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    const WriteResult w = writeFileAt(path, bytes);
    if (!w.ok)
        fail(error, w.error);
    return w.ok;
}

void paintOnWhite(QPainter &p, const ChartPage &page, const PagePainter &paint)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // The pixels of a new QImage are undefined, and an SVG or PDF page has no ground of its own,
    // so the whole page is filled before the callback paints.
    p.fillRect(QRect(QPoint(0, 0), page.pixels), Qt::white);
    paint(&p, page);
}

// A picture of page.pixels; with `physical`, it records its resolution.
bool writePng(const QString &path, const ChartPage &page, bool physical, const PagePainter &paint, QString *error)
{
    QImage image(page.pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        fail(error,
             QStringLiteral("the picture of %1x%2 pixels is too large")
                 .arg(page.pixels.width())
                 .arg(page.pixels.height()));
        return false;
    }
    if (physical) {
        // PNG stores its resolution in dots per metre: 300 dpi gives 300 / 25.4 * 1000 = 11811.
        const int dotsPerMetre = int(std::lround(page.dpi / kMmPerInch * 1000.0));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
    }
    {
        // The block ends the painter before the image is encoded; an image should not be read
        // while a painter is still active on it.
        QPainter p(&image);
        paintOnWhite(p, page, paint);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        fail(error, writer.errorString());
        return false;
    }
    return writeBytes(path, buffer.data(), error);
}

// A drawing of page.pixels, as wide as they are at page.dpi.
bool writeSvg(const QString &path, const ChartPage &page, const QString &title, const PagePainter &paint,
              QString *error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(page.pixels);
    // Size and view box agree, so one painter unit is one of page.pixels; the resolution set next
    // gives that unit its physical length.
    svg.setViewBox(QRect(QPoint(0, 0), page.pixels));
    svg.setResolution(int(std::lround(page.dpi)));
    svg.setTitle(title);
    svg.setDescription(QStringLiteral("XAFS spectra"));
    QPainter p;
    if (!p.begin(&svg)) {
        fail(error, QStringLiteral("cannot write the SVG file"));
        return false;
    }
    paintOnWhite(p, page, paint);
    // The generator writes its document out when painting ends, so the buffer is read after end(),
    // not before.
    p.end();
    return writeBytes(path, buffer.data(), error);
}

// One page of `pageSize` at page.dpi; the page painted is the writer's.
bool writePdf(const QString &path, const QPageSize &pageSize, ChartPage page, const QString &title,
              const PagePainter &paint, QString *error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("kestixXAFS"));
    pdf.setResolution(int(std::lround(page.dpi)));
    pdf.setPageSize(pageSize);
    // Resolution, page size and margins must all stand before begin() and before width() and
    // height() are read: with no margins these two cover the whole page.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&pdf)) {
        fail(error, QStringLiteral("cannot write the PDF file"));
        return false;
    }
    // `page` is the function's own copy, so taking over the writer's pixel count changes what the
    // callback is told, not the caller's page.
    page.pixels = QSize(pdf.width(), pdf.height());
    paintOnWhite(p, page, paint);
    p.end();
    return writeBytes(path, buffer.data(), error);
}

bool unknownFormat(QString *error)
{
    fail(error, QStringLiteral("the file name must end in .png, .svg or .pdf"));
    return false;
}

} // namespace

ChartFormat chartFormatOf(const QString &path)
{
    // The part after the last dot counts: "a.b.PDF" is a PDF. A name without a suffix ends as
    // Unknown.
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
    // One unit a pixel: the SVG's view box and the PDF's points.
    ChartPage page;
    page.pixels = size;
    // At 72 dpi a unit is a point, so a size of 600 x 400 gives a PDF page of 600 by 400 points.
    // The PNG does not record this resolution (`physical` is false below).
    page.dpi = 72.0;
    const PagePainter paintPage = [&paint](QPainter *p, const ChartPage &) { paint(p); };
    switch (chartFormatOf(path)) {
    case ChartFormat::Png:
        return writePng(path, page, false, paintPage, error);
    case ChartFormat::Svg:
        return writeSvg(path, page, title, paintPage, error);
    case ChartFormat::Pdf:
        return writePdf(path, QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch), page, title,
                        paintPage, error);
    case ChartFormat::Unknown:
        break;
    }
    return unknownFormat(error);
}

ChartPage chartPageOf(const ChartFigure &figure, ChartFormat format)
{
    ChartPage page;
    const bool vector = format == ChartFormat::Svg || format == ChartFormat::Pdf;
    page.dpi = vector ? kVectorDpi : figure.dpi;
    const double pixelsPerMm = page.dpi / kMmPerInch;
    // The default 85 x 60 mm gives 1004 x 709 pixels for a PNG at 300 dpi and 4016 x 2835 on the
    // vector grid of 1200 dpi.
    page.pixels = QSize(int(std::lround(figure.sizeMm.width() * pixelsPerMm)),
                        int(std::lround(figure.sizeMm.height() * pixelsPerMm)));
    if (vector) {
        page.simplifyPx = 1.0;
        page.wholePixels = true;
    }
    return page;
}

ChartSettings settingsOnPage(ChartSettings settings, const ChartPage &page)
{
    settings.size = page.pixels;
    // Print settings the caller brings keep their font and line sizes; their dpi is replaced,
    // since sizes in points must be converted at the resolution of this page.
    if (!settings.print)
        settings.print = ChartPrint();
    settings.print->dpi = page.dpi;
    settings.simplifyPx = page.simplifyPx;
    settings.wholePixels = page.wholePixels;
    return settings;
}

bool writeFigure(const QString &path, const ChartFigure &figure, const QString &title,
                 const std::function<void(QPainter *, const ChartPage &)> &paint, QString *error)
{
    const ChartFormat format = chartFormatOf(path);
    if (format == ChartFormat::Unknown)
        return unknownFormat(error);
    const ChartPage page = chartPageOf(figure, format);
    // Checked after the rounding to pixels: a side of 0.01 mm at 300 dpi is 0.12 pixels, rounds to
    // 0 and is refused.
    if (page.pixels.width() < 1 || page.pixels.height() < 1) {
        fail(error, QStringLiteral("the figure has no size"));
        return false;
    }
    // The limit is for the picture alone, which is held in memory pixel by pixel; at 300 dpi it is
    // reached at about 1387 mm a side.
    if (format == ChartFormat::Png &&
        (page.pixels.width() > maxPicturePixels || page.pixels.height() > maxPicturePixels)) {
        fail(error,
             QStringLiteral("the picture would be %1x%2 pixels, more than %3 a side: a lower dpi or a "
                            "smaller size")
                 .arg(page.pixels.width())
                 .arg(page.pixels.height())
                 .arg(maxPicturePixels));
        return false;
    }
    switch (format) {
    case ChartFormat::Png:
        return writePng(path, page, true, paint, error);
    case ChartFormat::Svg:
        return writeSvg(path, page, title, paint, error);
    case ChartFormat::Pdf:
        return writePdf(path, QPageSize(figure.sizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch), page,
                        title, paint, error);
    case ChartFormat::Unknown:
        break;
    }
    return unknownFormat(error);
}
