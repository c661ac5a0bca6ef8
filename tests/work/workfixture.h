// Shared pieces of the work tests: the metadata rules of a deployment, one
// metadata document per layout, and archives built in memory around a real
// sample spectrum.
#pragma once

#include "config/config.h"
#include "comLib/textutil.h"
#include "elements/xraydata.h"
#include "spectrum/spectrum.h"
#include "tests/spectrum/synthetic.h"
#include "testsupport/zipbuilder.h"
#include "work/reading.h"

#include <QFile>
#include <QJsonArray>
#include <QPair>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>

namespace fixture {

// A smooth step at `edgeEv` on a 1 eV grid, 200 eV below to 400 eV above.
inline XafsSpectrum stepAt(double edgeEv)
{
    SyntheticEdge p;
    p.edge = edgeEv;
    p.first = edgeEv - 200.0;
    p.last = edgeEv + 400.0;
    p.points = 601;
    return makeEdgeSpectrum(p);
}

// Tabulated energy of an element's edge in eV.
inline double tabulatedEv(const QString &element, const QString &edge)
{
    return tabulatedEdgeEv(xrayData().elementByName(element), edge);
}

// Rows of a local file's edge naming: a spectrum whose edge lies 15 eV above a
// tabulated L3 edge is named after it; one 25 eV or more from every edge is not.
inline void addLocalEdgeRows()
{
    QTest::addColumn<double>("edgeEv");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("edge");
    QTest::newRow("15 eV above Pt L3") << tabulatedEv("Pt", "L3") + 15.0 << "Pt L3"
                                       << "Pt"
                                       << "L3";
    QTest::newRow("25 eV from every edge") << 9300.0 << "--"
                                           << ""
                                           << "";
}

// The member name that marks the metadata, as a deployment configures it.
inline const QString metaName = QStringLiteral("meta.json");
// The real Cu K spectrum every readable archive carries.
inline const QString sampleName = QStringLiteral("cu_foil_k.xmu");

inline QByteArray sampleBytes(const QString &name = sampleName)
{
    QFile f(QStringLiteral(KX_SAMPLES_DIR "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fills the configuration as a configuration file with these lines would,
// then derives the settings (data directory, metadata rules):
//   DATA_DIR dataDir
//   META_JSON_NAME meta.json / data/meta.json
//   META_ID_TAG 0 local.layout ^guess$      META_TYPE_NAME 0 "Local Guess"
//   META_ID_TAG 1 schema ^files-v1          META_TYPE_NAME 1 Files
//   META_ID_TAG 2 local.layout ^plain$      META_TYPE_NAME 2 "Local Plain"
//   META_ID_TAG 3 local.layout processed    META_TYPE_NAME 3 Processed
//   CACHE_DIR dataDir/cache-N               a new, empty download cache each time
inline void configureDeployment(const QString &dataDir, const QString &repositoryUrl = QString())
{
    config.clear();
    const auto line = [](const QString &key, const QString &rest) {
        QString value;
        takeItem(rest, value);
        config.set(key, value, rest);
    };
    line(QStringLiteral("DATA_DIR"), QLatin1Char(' ') + dataDir);
    if (!repositoryUrl.isEmpty())
        line(QStringLiteral("REPOSITORY_URL"), QLatin1Char(' ') + repositoryUrl);
    line(QStringLiteral("META_JSON_NAME"), QStringLiteral(" meta.json"));
    line(QStringLiteral("META_JSON_NAME"), QStringLiteral(" data/meta.json"));
    line(QStringLiteral("META_ID_TAG"), QStringLiteral(" 0 local.layout ^guess$"));
    line(QStringLiteral("META_ID_TAG"), QStringLiteral(" 1 schema ^files-v1"));
    line(QStringLiteral("META_ID_TAG"), QStringLiteral(" 2 local.layout ^plain$"));
    line(QStringLiteral("META_ID_TAG"), QStringLiteral(" 3 local.layout processed"));
    line(QStringLiteral("META_TYPE_NAME"), QStringLiteral(" 0 \"Local Guess\""));
    line(QStringLiteral("META_TYPE_NAME"), QStringLiteral(" 1 Files"));
    line(QStringLiteral("META_TYPE_NAME"), QStringLiteral(" 2 \"Local Plain\""));
    line(QStringLiteral("META_TYPE_NAME"), QStringLiteral(" 3 Processed"));
    // Each case starts without what an earlier one downloaded.
    static int caches = 0;
    line(QStringLiteral("CACHE_DIR"), QStringLiteral(" %1/cache-%2").arg(dataDir).arg(++caches));
    deriveSettings();
}

// A "Dataset" catalog document of id `id` with the key words XAFS and
// "Cu K-Edge", as a search of Cu K finds it.
inline QJsonObject cuDocument(const QString &id)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}},
            {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge")}}};
}

inline QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Layouts 0 and 2: the name is the first element of local.xafs_filename_list.
inline QByteArray localMeta(const QString &layout, const QString &dataName)
{
    return json(QJsonObject{{QStringLiteral("local"),
                             QJsonObject{{QStringLiteral("layout"), layout},
                                         {QStringLiteral("xafs_filename_list"), QJsonArray{dataName}}}}});
}

// Layout 1: files[0].file[0].name + "." + files[0].extension.
inline QByteArray filesMeta(const QString &base, const QString &extension)
{
    const QJsonObject file{{QStringLiteral("name"), base}};
    const QJsonObject files{{QStringLiteral("extension"), extension}, {QStringLiteral("file"), QJsonArray{file}}};
    return json(QJsonObject{{QStringLiteral("schema"), QStringLiteral("files-v1.2")},
                            {QStringLiteral("files"), QJsonArray{files}}});
}

// Layout 3: element 1 of local.xafs_filename_list.xafs_processed.
inline QByteArray processedMeta(const QString &raw, const QString &processed)
{
    const QJsonObject list{{QStringLiteral("xafs_processed"), QJsonArray{raw, processed}}};
    return json(QJsonObject{{QStringLiteral("local"),
                             QJsonObject{{QStringLiteral("layout"), QStringLiteral("processed")},
                                         {QStringLiteral("xafs_filename_list"), list}}}});
}

// An archive of (name, bytes) members, deflated.
inline QByteArray archive(const QList<QPair<QString, QByteArray>> &members)
{
    ZipBuilder b;
    for (const auto &m : members)
        b.add(m.first.toUtf8(), m.second);
    return b.build();
}

// The texts of log lines, in order.
inline QStringList texts(const QList<LogLine> &lines)
{
    QStringList out;
    for (const LogLine &l : lines)
        out << l.text;
    return out;
}

// The usual readable work: layout 2 naming the sample, which it holds.
inline QByteArray readableArchive()
{
    return archive({{metaName, localMeta(QStringLiteral("plain"), sampleName)}, {sampleName, sampleBytes()}});
}

} // namespace fixture
