// Renders the SVG icon as the square PNG pictures of the hicolor icon theme.
//   renderIcon ICON.svg OUTDIR SIZE...   writes OUTDIR/SIZExSIZE/apps/kestixXAFS.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Loads one SVG, then draws it anew for each requested size onto a transparent square image and
// saves that as a PNG. It stops at the first failure with exit code 1, leaving earlier sizes on
// disk; too few arguments give 2.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fputs("Usage: renderIcon ICON.svg OUTDIR SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer svg(args.at(0));
    if (!svg.isValid()) {
        std::fprintf(stderr, "renderIcon: %s: not a valid SVG picture\n", qPrintable(args.at(0)));
        return 1;
    }
    for (qsizetype i = 2; i < args.size(); ++i) {
        // Text that is not a number becomes 0, which the size check below rejects before any
        // directory is made.
        const int size = args.at(i).toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
        // Painting must end before the image is saved.
        p.end();
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args.at(1)).arg(size);
        if (size <= 0 || !QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/kestixXAFS.png"))) {
            std::fprintf(stderr, "renderIcon: %s: cannot write the %d pixel icon\n", qPrintable(dir), size);
            return 1;
        }
    }
    return 0;
}
