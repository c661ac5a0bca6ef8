// What the window keeps between runs: kept and read back, a damaged part
// left out with a reason, and the configuration's keys winning over the
// choices remembered.
#include "config/config.h"
#include "workspace/windowmemory.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

// Checks how window geometry and method choices survive a trip through an ini file, and how
// remembered choices are merged with configured ones. chosenMethods supplies the values for both
// the round trip and the merge, where a field's origin is recognised by whether it holds the
// chosen or the default value. The file tests each work in their own temporary directory, while
// turnedOff goes through the global configuration and clears it around its check. Declaring the
// metatype lets WorkspaceMethods be a column of test data and be fetched by QFETCH.
Q_DECLARE_METATYPE(WorkspaceMethods)

namespace {

// Choices away from the defaults in every field that a key sets.
WorkspaceMethods chosenMethods()
{
    // Each value tied to a key must differ from its default, or configurationWins could not tell a
    // remembered choice from a configured one. A field that gains a key therefore needs a value
    // here as well.
    WorkspaceMethods m;
    m.methods.columns = ColumnRule::FirstTwo;
    m.methods.normalisation = NormalisationMode::Standard;
    m.methods.alignment = AlignMethod::Derivative;
    m.methods.similarity = SimilarityMetric::Pearson;
    m.methods.naming = EdgeNaming::Lowest;
    m.methods.alignMaxShiftEv = 4;
    m.autoAlignPeaks = false;
    m.topRankLimit = 12;
    m.fit.fitFrom = -40;
    m.fit.fitTo = 120;
    m.fit.maxComponents = 2;
    m.fit.maxShift = 1;
    m.fit.sumToOne = false;
    m.fit.bootstrapCopies = 8;
    return m;
}

} // namespace

class TestWindowMemory : public QObject
{
    Q_OBJECT

private slots:
    void keptAndReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kestixXAFS/window.ini")); // its folder is made
        WindowMemory memory;
        // The length is given because the fifth byte is zero: without it the array would end after
        // four bytes and the round trip would not show that zero bytes are kept.
        memory.mainGeometry = QByteArray("\x01\xd9\xd0\xcb\x00\x03", 6);
        memory.viewerGeometry = QByteArray("viewer");
        memory.hasMethods = true;
        memory.methods = chosenMethods();
        QString error;
        QVERIFY2(writeWindowMemory(path, memory, error), qPrintable(error));
        const WindowMemoryReading read = readWindowMemory(path);
        QVERIFY2(read.problem.isEmpty(), qPrintable(read.problem));
        QCOMPARE(read.memory.mainGeometry, memory.mainGeometry);
        QCOMPARE(read.memory.viewerGeometry, memory.viewerGeometry);
        QVERIFY(read.memory.hasMethods);
        QVERIFY(read.memory.methods == memory.methods);
    }

    void nothingKeptYet()
    {
        QTemporaryDir dir;
        // The file does not exist, as on a first start; that counts as nothing remembered and not
        // as a problem to report.
        const WindowMemoryReading read = readWindowMemory(dir.filePath(QStringLiteral("window.ini")));
        QVERIFY(read.problem.isEmpty());
        QVERIFY(read.memory.mainGeometry.isEmpty());
        QVERIFY(!read.memory.hasMethods);
    }

    void damagedMethodsLeftOut_data()
    {
        QTest::addColumn<QByteArray>("methods");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray("{\"alignment\"") << "(not JSON)";
        // In the raw string the backslashes stay in the data, and the ini reader turns each \"
        // inside the quoted value into a plain quote. The JSON is then well formed, and only the
        // value 9 is refused.
        QTest::newRow("out of range") << QByteArray(R"({\"fit\": {\"maxComponents\": 9}})")
                                      << "(methods.fit.maxComponents: 9 is outside 1 .. 6)";
    }

    void damagedMethodsLeftOut()
    {
        QFETCH(QByteArray, methods);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("window.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written by hand in the form QSettings uses for byte arrays, since writeWindowMemory
        // would not produce damaged methods. The geometry beside them is intact.
        file.write("[window]\nmain=@ByteArray(abc)\n[methods]\njson=\"@ByteArray(" + methods + ")\"\n");
        file.close();
        const WindowMemoryReading read = readWindowMemory(path);
        // Damage in one part must not cost the other: the geometry is still read, while the
        // methods fall back to the defaults as a whole.
        QCOMPARE(read.memory.mainGeometry, QByteArray("abc"));
        QVERIFY(!read.memory.hasMethods);
        QVERIFY(read.memory.methods == WorkspaceMethods());
        QVERIFY2(read.problem.endsWith(reason), qPrintable(read.problem));
    }

    void turnedOff_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("enabled");
        // A null string marks the row in which the key is left out altogether; turnedOff tests for
        // null, not for empty.
        QTest::newRow("not set") << QString() << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("0 with blanks") << " 0 " << false;
    }

    void turnedOff()
    {
        QFETCH(QString, value);
        QFETCH(bool, enabled);
        // QCOMPARE leaves the function when it fails and so skips the clearing at the end;
        // clearing here as well keeps a failed row from affecting the next.
        config.clear();
        if (!value.isNull())
            config.set(QStringLiteral("REMEMBER_WINDOW"), value, QString());
        QCOMPARE(windowMemoryEnabled(), enabled);
        config.clear();
    }

    void configurationWins_data()
    {
        QTest::addColumn<QStringList>("configured");
        QTest::addColumn<WorkspaceMethods>("expected");
        const WorkspaceMethods remembered = chosenMethods();
        const WorkspaceMethods defaults;
        QTest::newRow("no key set") << QStringList() << remembered;
        WorkspaceMethods alignment = remembered;
        // The merge is given default values as the configured ones, so a key that wins shows as a
        // return to the default: alignment goes from Derivative back to its default and the rest
        // stays as remembered.
        alignment.methods.alignment = defaults.methods.alignment;
        QTest::newRow("ALIGNMENT set") << QStringList{QStringLiteral("ALIGNMENT")} << alignment;
        WorkspaceMethods fit = remembered;
        // Keys act field by field, even within the fit: fitTo goes from 120 back to its default
        // while fitFrom keeps its remembered -40.
        fit.fit.fitTo = defaults.fit.fitTo;
        fit.fit.sumToOne = defaults.fit.sumToOne;
        QTest::newRow("FIT_TO_EV and FIT_SUM set")
            << QStringList{QStringLiteral("FIT_TO_EV"), QStringLiteral("FIT_SUM")} << fit;
        // Choices without a key stay as they were left.
        WorkspaceMethods all = defaults;
        all.autoAlignPeaks = remembered.autoAlignPeaks;
        all.topRankLimit = remembered.topRankLimit;
        all.fit.bootstrapCopies = remembered.fit.bootstrapCopies;
        // The key list comes from the program itself, so a key added there for one of the three
        // fields above makes this row fail until the expectation is changed.
        QTest::newRow("every key set") << configuredMethodKeys() << all;
    }

    void configurationWins()
    {
        QFETCH(QStringList, configured);
        QFETCH(WorkspaceMethods, expected);
        const QSet<QString> keys(configured.begin(), configured.end());
        // The arguments are the configured choices, the remembered ones and a test for whether a
        // key is set. The lambda answers from the row's keys, so the global configuration is not
        // needed here.
        const WorkspaceMethods start = startingMethods(WorkspaceMethods(), chosenMethods(),
                                                       [&](const QString &key) { return keys.contains(key); });
        QVERIFY(start == expected);
    }
};

// No window is created and geometry is handled as plain bytes, so an application object without a
// GUI is enough.
QTEST_GUILESS_MAIN(TestWindowMemory)
#include "tst_windowmemory.moc"
