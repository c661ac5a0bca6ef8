// kx-make-demo: writes the demo collection folder that kestix-repo serves
// (catalog.json and works/ID.zip), built from the real spectra in
// demo/spectra. Run at build time; the output is the same on every run.
//
//   kx-make-demo SPECTRA_DIR OUT_DIR               the demo collection
//   kx-make-demo --bench N SPECTRA_DIR OUT_DIR     N works of about 20 KB each
//   kx-make-demo --hostile SPECTRA_DIR OUT_DIR     hostile archives among plain works
//
// One work per spectrum that the plain two-column reader reads right, with
// its real element and edge. The works spread over the four metadata
// layouts that demo/demo.cfg recognises, with the member-name quirks the
// data-name guessing handles (.txt or .ex3 in place of the stored suffix,
// parentheses in the stored name); one work names a data file that its
// archive lacks, so it ends grey. One catalog entry is a collection, not a
// dataset, which a search skips.
#include "testsupport/numbersline.h"
#include "testsupport/zipbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// How the metadata names the data file (the layouts of demo/demo.cfg).
enum class Layout {
    Guessed,   // 0: local.xafs_filename_list[0]; the name may need guessing
    Files,     // 1: files[0].file[0].name + "." + files[0].extension
    Exact,     // 2: local.xafs_filename_list[0], taken as it is
    Processed, // 3: local.xafs_filename_list.xafs_processed, a string or [raw, processed]
};

struct DemoWork
{
    const char *id;
    const char *spectrum; // file in demo/spectra
    const char *element;
    const char *edge; // K, L3, ...
    Layout layout;
    const char *storedName; // the data name as the metadata gives it
    const char *memberName; // the data member's name in the archive; empty: none (broken work)
    const char *specimen;
    const char *method;             // transmission, fluorescence
    const char *uploaded;           // ISO date-time
    const char *metaMember;         // name of the metadata member
    bool processedAsString = false; // layout 3: a string instead of [raw, processed]
};

// Catalog order; 5 documents a page make several pages for the common searches.
const DemoWork kWorks[] = {
    {"cu-foil-x11a", "cu.xmu", "Cu", "K", Layout::Exact, "cu.xmu", "cu.xmu", "Cu foil, 10 K (X-11A, 1992)",
     "transmission", "2019-04-02T09:15:00Z", "metadata.json"},
    {"fe2o3-rt", "fe2o3_rt1.xmu", "Fe", "K", Layout::Exact, "fe2o3_rt1.xmu", "fe2o3_rt1.xmu", "Fe2O3 (hematite)",
     "transmission", "2019-05-14T13:40:12Z", "metadata.json"},
    {"cu-foil-10k", "cu_10k.xmu", "Cu", "K", Layout::Guessed, "cu_10k.dat", "cu_10k.txt", "Cu foil, 10 K",
     "transmission", "2019-06-21T08:02:45Z", "metadata.json"},
    {"ni-foil-rt", "ni_metal_rt.xdi", "Ni", "K", Layout::Exact, "ni_metal_rt.xdi", "ni_metal_rt.xdi", "Ni foil",
     "transmission", "2019-07-03T16:20:00Z", "metadata.json"},
    {"cu-foil-50k", "cu_50k.xmu", "Cu", "K", Layout::Guessed, "Cu foil (50K).xmu", "Cu foil _50K_.xmu", "Cu foil, 50 K",
     "transmission", "2019-08-19T10:11:12Z", "metadata.json"},
    {"fe3c-rt", "fe3c_rt.xdi", "Fe", "K", Layout::Files, "fe3c_rt.xdi", "fe3c_rt.xdi", "Fe3C (cementite)",
     "transmission", "2019-09-30T12:00:00Z", "meta/kestix-meta.json"},
    {"cu-foil-150k", "cu_150k.xmu", "Cu", "K", Layout::Files, "cu_150k.xmu", "cu_150k.xmu", "Cu foil, 150 K",
     "transmission", "2019-10-08T07:30:30Z", "meta/kestix-meta.json"},
    {"sno2-l3", "sno2_l3.dat", "Sn", "L3", Layout::Processed, "sno2_l3.dat", "sno2_l3.dat", "SnO2", "transmission",
     "2020-01-17T11:45:00Z", "metadata.json"},
    {"cu-rt01", "cu_rt01.xmu", "Cu", "K", Layout::Processed, "cu_rt01.xmu", "cu_rt01.xmu", "Cu foil", "transmission",
     "2020-02-26T15:05:55Z", "metadata.json"},
    {"feo-rt-xdi", "feo_rt1.xdi", "Fe", "K", Layout::Processed, "feo_rt1.xdi", "feo_rt1.xdi", "FeO (wuestite)",
     "transmission", "2020-03-11T09:00:00Z", "metadata.json", true},
    {"cu-roman-glass", "cu_romanglass.xdi", "Cu", "K", Layout::Guessed, "cu_romanglass.xdi", "cu_romanglass.ex3",
     "Roman glass, dilute Cu", "fluorescence", "2020-05-05T14:14:14Z", "metadata.json"},
    {"mn-cpmnco3", "mn_cpmnco3.dat", "Mn", "K", Layout::Files, "mn_cpmnco3.dat", "mn_cpmnco3.dat", "CpMn(CO)3",
     "transmission", "2020-06-30T18:30:00Z", "meta/kestix-meta.json"},
    {"cu-metal-missing", "cu_metal_rt.xdi", "Cu", "K", Layout::Exact, "cu_metal_rt.xdi", "", "Cu metal", "transmission",
     "2020-08-08T08:08:08Z", "metadata.json"},
    {"feo-rt-dat", "feo_xafs.dat", "Fe", "K", Layout::Guessed, "FeO (rt).dat", "FeO _rt_.txt", "FeO (wuestite)",
     "transmission", "2020-09-09T09:09:09Z", "metadata.json"},
    {"hg-l3-pf", "pf_bl12c_hg_l3.9809", "Hg", "L3", Layout::Guessed, "pf_bl12c_hg_l3.9809", "pf_bl12c_hg_l3.9809",
     "Hg cysteine complex (Hg:H2Cys 1:2, pH 12.9)", "transmission", "2021-03-04T05:06:07Z", "metadata.json"},
};

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

QString edgeKeyWord(const DemoWork &w)
{
    return QStringLiteral("%1 %2-Edge").arg(str(w.element), str(w.edge));
}

QJsonObject catalogDocument(const DemoWork &w)
{
    return QJsonObject{
        {QStringLiteral("id"), str(w.id)},
        {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}},
        {QStringLiteral("date_uploaded_dtsi"), str(w.uploaded)},
        {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), edgeKeyWord(w), str(w.method)}},
        {QStringLiteral("specimen_set_tesim"), QJsonArray{str(w.specimen)}},
        {QStringLiteral("title_tesim"),
         QJsonArray{QStringLiteral("%1 %2-edge XAFS of %3").arg(str(w.element), str(w.edge), str(w.specimen))}},
    };
}

// The collection page of the demo: a catalog entry that is no dataset.
QJsonObject collectionDocument()
{
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("demo-reference-spectra")},
        {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Collection")}},
        {QStringLiteral("date_uploaded_dtsi"), QStringLiteral("2019-04-01T00:00:00Z")},
        {QStringLiteral("keyword_tesim"),
         QJsonArray{QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge"), QStringLiteral("Fe K-Edge")}},
        {QStringLiteral("title_tesim"), QJsonArray{QStringLiteral("Demo collection of reference XAFS spectra")}},
    };
}

QJsonObject sampleSection(const DemoWork &w)
{
    return QJsonObject{{QStringLiteral("element"), str(w.element)},
                       {QStringLiteral("edge"), str(w.edge)},
                       {QStringLiteral("specimen"), str(w.specimen)},
                       {QStringLiteral("measurement"), str(w.method)},
                       {QStringLiteral("source_file"), str(w.spectrum)}};
}

QByteArray metadata(const DemoWork &w)
{
    QJsonObject meta{{QStringLiteral("title"),
                      QStringLiteral("%1 %2-edge XAFS of %3").arg(str(w.element), str(w.edge), str(w.specimen))},
                     {QStringLiteral("sample"), sampleSection(w)}};
    const QString name = str(w.storedName);
    switch (w.layout) {
    case Layout::Guessed:
    case Layout::Exact:
        meta.insert(QStringLiteral("local"),
                    QJsonObject{{QStringLiteral("naming"),
                                 w.layout == Layout::Guessed ? QStringLiteral("as-measured") : QStringLiteral("exact")},
                                {QStringLiteral("xafs_filename_list"), QJsonArray{name}}});
        break;
    case Layout::Files: {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QJsonObject file{{QStringLiteral("name"), name.left(dot)},
                               {QStringLiteral("role"), QStringLiteral("xafs")}};
        meta.insert(QStringLiteral("metadata_schema"), QStringLiteral("kestix-files/2"));
        meta.insert(QStringLiteral("files"),
                    QJsonArray{QJsonObject{{QStringLiteral("extension"), name.mid(dot + 1)},
                                           {QStringLiteral("file"), QJsonArray{file}}}});
        break;
    }
    case Layout::Processed: {
        const QJsonValue processed = w.processedAsString
            ? QJsonValue(name)
            : QJsonValue(QJsonArray{name.left(name.lastIndexOf(QLatin1Char('.'))) + QStringLiteral("_raw.dat"), name});
        meta.insert(QStringLiteral("local"),
                    QJsonObject{{QStringLiteral("naming"), QStringLiteral("processed")},
                                {QStringLiteral("xafs_filename_list"),
                                 QJsonObject{{QStringLiteral("xafs_processed"), processed}}}});
        break;
    }
    }
    return QJsonDocument(meta).toJson(QJsonDocument::Indented);
}

QByteArray readme(const DemoWork &w)
{
    return QStringLiteral("Demo work %1 of kestixXAFS: %2 %3-edge XAFS of %4 (%5).\n"
                          "Spectrum: %6 from the examples of xraylarch (python-xraylarch-doc,\n"
                          "examples/xafsdata; BSD-2 licence, copyright 2010-2019 Matthew Newville,\n"
                          "The University of Chicago).\n")
        .arg(str(w.id), str(w.element), str(w.edge), str(w.specimen), str(w.method), str(w.spectrum))
        .toUtf8();
}

bool readFile(const QString &path, QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err() << "kx-make-demo: cannot read " << path << ": " << f.errorString() << "\n";
        return false;
    }
    bytes = f.readAll();
    return true;
}

// Writes the whole file or nothing: the bytes go to a temporary file that
// takes the place of `path` only once all of them are written, so that a
// full disk fails the run instead of leaving a cut file. A short file stays
// in the write buffer until the end, and commit() does not report a failure
// to write that buffer out, so it is flushed first.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush() || !f.commit()) {
        err() << "kx-make-demo: cannot write " << path << ": " << f.errorString() << "\n";
        return false;
    }
    return true;
}

// An empty OUT_DIR/works, so that no archive of an earlier run stays.
bool prepare(const QString &outDir)
{
    QDir works(QDir(outDir).filePath(QStringLiteral("works")));
    if (works.exists() && !works.removeRecursively()) {
        err() << "kx-make-demo: cannot empty " << works.path() << "\n";
        return false;
    }
    if (!QDir().mkpath(works.path())) {
        err() << "kx-make-demo: cannot create " << works.path() << "\n";
        return false;
    }
    return true;
}

bool writeCollection(const QString &outDir, const QJsonArray &catalog, const QList<QPair<QString, QByteArray>> &zips)
{
    for (const auto &z : zips) {
        if (!writeFile(QDir(outDir).filePath(QStringLiteral("works/%1.zip").arg(z.first)), z.second))
            return false;
    }
    return writeFile(QDir(outDir).filePath(QStringLiteral("catalog.json")),
                     QJsonDocument(catalog).toJson(QJsonDocument::Indented));
}

int makeDemo(const QString &spectraDir, const QString &outDir)
{
    QJsonArray catalog;
    QList<QPair<QString, QByteArray>> zips;
    catalog.append(collectionDocument());
    for (const DemoWork &w : kWorks) {
        QByteArray data;
        if (!readFile(QDir(spectraDir).filePath(str(w.spectrum)), data))
            return 1;
        ZipBuilder zip;
        zip.add(QByteArray(w.metaMember), metadata(w));
        if (*w.memberName)
            zip.add(QByteArray(w.memberName), data);
        zip.add("readme.txt", readme(w));
        catalog.append(catalogDocument(w));
        zips.append({str(w.id), zip.build()});
    }
    if (!prepare(outDir) || !writeCollection(outDir, catalog, zips))
        return 1;
    return 0;
}

// N Cu K works of the same real spectrum, stored uncompressed so that each
// archive is about 20 KB.
int makeBench(int n, const QString &spectraDir, const QString &outDir)
{
    QByteArray data;
    if (!readFile(QDir(spectraDir).filePath(QStringLiteral("cu.xmu")), data))
        return 1;
    QJsonArray catalog;
    QList<QPair<QString, QByteArray>> zips;
    for (int i = 1; i <= n; ++i) {
        DemoWork w = kWorks[0];
        const QByteArray id = QStringLiteral("bench-%1").arg(i, 4, 10, QLatin1Char('0')).toLatin1();
        w.id = id.constData();
        ZipBuilder zip;
        zip.add("metadata.json", metadata(w), 0);
        zip.add("cu.xmu", data, 0);
        catalog.append(catalogDocument(w));
        zips.append({QString::fromLatin1(id), zip.build()});
    }
    if (!prepare(outDir) || !writeCollection(outDir, catalog, zips))
        return 1;
    return 0;
}

// What a hostile repository sends: ten archives of 1 MiB that each unpack
// to 1 GiB (two members of 512 MiB of zeros, "bomb-01" ...), one archive of
// 1.7 MB whose data member is a single line ("long-line"), and twenty plain
// Cu K works of the bench kind ("plain-01" ...) between them, all found by a
// search for Cu K.
int makeHostile(const QString &spectraDir, const QString &outDir)
{
    QByteArray data;
    if (!readFile(QDir(spectraDir).filePath(QStringLiteral("cu.xmu")), data))
        return 1;
    const auto workOf = [](const QByteArray &id) {
        DemoWork w = kWorks[0];
        w.id = id.constData();
        return w;
    };
    QByteArray bomb;
    {
        const QByteArray zeros(qsizetype(512) << 20, '\0');
        ZipBuilder zip;
        zip.add("metadata.json", metadata(kWorks[0]));
        zip.add("cu.xmu", zeros);
        zip.add("more.dat", zeros);
        bomb = zip.build();
    }
    ZipBuilder longLine;
    longLine.add("metadata.json", metadata(kWorks[0]), 0);
    longLine.add("cu.xmu", numbersLine(1'700'000), 0);
    ZipBuilder plain;
    plain.add("metadata.json", metadata(kWorks[0]), 0);
    plain.add("cu.xmu", data, 0);
    const QByteArray plainZip = plain.build();

    QJsonArray catalog;
    QList<QPair<QString, QByteArray>> zips;
    for (int i = 1; i <= 20; ++i) {
        const QByteArray id = QStringLiteral("plain-%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
        catalog.append(catalogDocument(workOf(id)));
        zips.append({QString::fromLatin1(id), plainZip});
        if (i % 2 == 0) {
            const QByteArray bombId = QStringLiteral("bomb-%1").arg(i / 2, 2, 10, QLatin1Char('0')).toLatin1();
            catalog.append(catalogDocument(workOf(bombId)));
            zips.append({QString::fromLatin1(bombId), bomb});
        }
        if (i == 10) {
            catalog.append(catalogDocument(workOf("long-line")));
            zips.append({QStringLiteral("long-line"), longLine.build()});
        }
    }
    if (!prepare(outDir) || !writeCollection(outDir, catalog, zips))
        return 1;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int bench = 0;
    if (args.size() == 3 && args.first() == QLatin1String("--hostile"))
        return makeHostile(args.at(1), args.at(2));
    if (args.size() == 4 && args.first() == QLatin1String("--bench")) {
        bool ok = false;
        bench = args.at(1).toInt(&ok);
        if (!ok || bench < 1 || bench > 100000) {
            err() << "kx-make-demo: --bench needs a number of works from 1 to 100000\n";
            return 2;
        }
        args = args.mid(2);
    }
    if (args.size() != 2) {
        err() << "Usage: kx-make-demo [--bench N | --hostile] SPECTRA_DIR OUT_DIR\n";
        return 2;
    }
    return bench > 0 ? makeBench(bench, args.at(0), args.at(1)) : makeDemo(args.at(0), args.at(1));
}
