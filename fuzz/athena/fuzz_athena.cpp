// Fuzz entry for the Athena project reader: any bytes go through
// readAthenaProject, plain and gzip-compressed. A refused file holds no
// groups; every group read is a valid spectrum of at least two finite
// points in ascending order with a finite shift; names are unique and found
// again by findAthenaGroup; the bytes read gzip-compressed give the same
// project; and a project read from the Perl form, written again in that form
// (AthenaBuilder), reads back as the same groups. A difference aborts.
#include "spectrum/athena.h"
#include "spectrum/filetext.h"
#include "testsupport/athenabuilder.h"

#include <QSet>
#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "athena fuzz: %s\n", what);
    std::abort();
}

void checkProject(const AthenaProject &p)
{
    if (!p.problem.isEmpty() && (!p.groups.isEmpty() || !p.skipped.isEmpty()))
        fail("a refused project holds groups");
    QSet<QString> names;
    for (const AthenaGroup &g : p.groups) {
        if (!g.spectrum.valid || g.spectrum.points.size() < kMinSpectrumPoints)
            fail("a group read is no spectrum");
        if (g.spectrum.points.size() > kMaxAthenaGroupPoints)
            fail("a group beyond the point bound");
        if (!std::isfinite(g.spectrum.dx))
            fail("a shift that is not finite");
        for (const QPointF &pt : g.spectrum.points)
            if (!std::isfinite(pt.x()) || !std::isfinite(pt.y()))
                fail("a point that is not finite");
        if (g.spectrum.points.first().x() > g.spectrum.points.last().x())
            fail("energies left descending");
        if (names.contains(g.name))
            fail("two groups of one name");
        names.insert(g.name);
        if (findAthenaGroup(p, g.name) != &g)
            fail("a group not found by its name");
    }
    for (const AthenaSkip &s : p.skipped) {
        if (names.contains(s.name) || s.reason.isEmpty())
            fail("a skipped group without a name of its own or a reason");
        names.insert(s.name);
    }
}

// The same groups, names, shifts and points, bit for bit.
bool sameGroups(const AthenaProject &a, const AthenaProject &b)
{
    if (a.problem != b.problem || a.format != b.format || a.groups.size() != b.groups.size() ||
        a.skipped.size() != b.skipped.size())
        return false;
    for (qsizetype i = 0; i < a.groups.size(); ++i) {
        const AthenaGroup &g = a.groups.at(i);
        const AthenaGroup &h = b.groups.at(i);
        if (g.name != h.name || g.label != h.label || g.spectrum.dx != h.spectrum.dx ||
            g.spectrum.points.size() != h.spectrum.points.size())
            return false;
        for (qsizetype k = 0; k < g.spectrum.points.size(); ++k)
            if (g.spectrum.points.at(k).x() != h.spectrum.points.at(k).x() ||
                g.spectrum.points.at(k).y() != h.spectrum.points.at(k).y())
                return false;
    }
    return true;
}

// The groups read, written again in the Perl form.
QByteArray rewritten(const AthenaProject &p)
{
    AthenaBuilder b;
    for (const AthenaGroup &g : p.groups)
        b.groups.append(
            AthenaBuilder::muGroup(g.recordName.toUtf8(), g.label.toUtf8(), g.spectrum.points, -g.spectrum.dx));
    return b.perl();
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{ }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    (void)installed;
    if (size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const AthenaProject p = readAthenaProject(bytes);
    checkProject(p);
    if (!isGzip(bytes) && !sameGroups(p, readAthenaProject(AthenaBuilder::gzip(bytes))))
        fail("the gzip-compressed bytes read otherwise");
    if (p.problem.isEmpty() && p.format == QLatin1String("Perl data") && p.skipped.isEmpty() &&
        !sameGroups(p, readAthenaProject(rewritten(p))))
        fail("the groups written again read otherwise");
    return 0;
}
