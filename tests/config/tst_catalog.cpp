// The compiled Japanese catalog is embedded and translates every context.
#include <QtTest>
#include <QTranslator>

// Looks up texts in the embedded Japanese catalog through a QTranslator that is never installed on
// the application, so a result depends only on the context and source passed in. Each test loads
// its own translator and checks the load first. The table feeds rows of context, source and
// expected Japanese to one comparison, and a last test covers lookups that must find nothing.
// Sources are compared as exact text, so a wording changed in the program has to change in the
// catalog and here together.
class TestCatalog : public QObject
{
    Q_OBJECT

private slots:
    // load() tells that a catalog was found and could be read; isEmpty() adds that it holds data.
    // The leading colon makes the name a Qt resource path, so the catalog comes out of the binary
    // and not from a file on disk.
    void loads()
    {
        QTranslator t;
        QVERIFY(t.load(QStringLiteral(":kestixXAFS_ja_JP"), QCoreApplication::applicationDirPath()));
        QVERIFY(!t.isEmpty());
    }

    void translations_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("japanese");
        QTest::newRow("LogArea title") << "LogArea"
                                       << "Log Area"
                                       << "ログ表示";
        QTest::newRow("LogArea verbose") << "LogArea"
                                         << "Verbose"
                                         << "詳細情報込";
        // The tooltip headings keep their line breaks around the Japanese text.
        QTest::newRow("PeriodicTable edges") << "PeriodicTable"
                                             << "\n Edges:\n"
                                             << "\n 吸収端:\n";
        QTest::newRow("PeriodicTable close") << "PeriodicTable"
                                             << "Close"
                                             << "閉じる";
        QTest::newRow("Searcher title") << "Searcher"
                                        << "Kestix Search"
                                        << "Kestix 検索";
        QTest::newRow("Searcher show log") << "Searcher"
                                           << "Show LogS"
                                           << "ログ表示";
        // The Japanese letter inside the source belongs to the lookup key, as does the HTML around
        // it, while the expected translation is plain text without tags.
        QTest::newRow("Searcher retry tooltip")
            << "Searcher"
            << "<html><head/><body><p>Retry for works that failed to download.た</p></body></html>"
            << "ダウンロードを失敗したワークのダウンロードに再挑戦";
        QTest::newRow("Searcher caption") << "Searcher"
                                          << "Rank"
                                          << "順位";
        QTest::newRow("Viewer title") << "Viewer"
                                      << "Viewer"
                                      << "スペクトル表示";
        // translate() returns the format with its %1 still in place; filling it is left to the
        // caller, so the translation must carry the marker too.
        QTest::newRow("ChartPainter format") << "ChartPainter"
                                             << "%1: Not Normalized"
                                             << "%1: 未規格化";
        QTest::newRow("ChartPainter energy axis") << "ChartPainter"
                                                  << "Energy (eV)"
                                                  << "エネルギー (eV)";
        QTest::newRow("ChartPainter legend count") << "ChartPainter"
                                                   << "… and %1 more"
                                                   << "…ほか %1 件";
        QTest::newRow("Work save") << "Work"
                                   << "Save XAFS"
                                   << "XAFS保存";
        QTest::newRow("Work apostrophe") << "Work"
                                         << "Can't Read Data"
                                         << "データ読取失敗";
        // Same source, other context: the context decides.
        QTest::newRow("PeriodicTable S") << "PeriodicTable"
                                         << "S"
                                         << "単";
        QTest::newRow("Viewer Th") << "Viewer"
                                   << "Th"
                                   << "閾値";
        // The ellipsis is one character, three bytes in UTF-8; three full stops here would be
        // another source text and find nothing.
        QTest::newRow("Viewer export") << "Viewer"
                                       << "Export…"
                                       << "エクスポート…";
        QTest::newRow("Searcher save normalised") << "Searcher"
                                                  << "Save normalised spectra…"
                                                  << "規格化スペクトルを保存…";
        QTest::newRow("Searcher copy") << "Searcher"
                                       << "Copy"
                                       << "コピー";
        QTest::newRow("Work identify") << "Work"
                                       << "Identify"
                                       << "同定";
        QTest::newRow("IdentifyAction no edge") << "IdentifyAction"
                                                << "Identify: the spectrum names no edge to search at"
                                                << "同定: スペクトルに検索できる吸収端がありません";
        QTest::newRow("NormPanel apply to all") << "NormPanel"
                                                << "Apply to All Shown"
                                                << "表示中すべてに適用";
        // Both markers must survive with their numbers: %1 is the factor and %2 the RMS, and
        // swapping them in the translation would swap the figures shown.
        QTest::newRow("MergeDialog left out")
            << "MergeDialog"
            << "deviates %1 times its noise from the others (RMS %2): left out"
            << "他とノイズの %1 倍ずれている (RMS %2): 除外";
    }
    void translations()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, japanese);
        QTranslator t;
        QVERIFY(t.load(QStringLiteral(":kestixXAFS_ja_JP"), QCoreApplication::applicationDirPath()));
        // translate() takes C strings, so both texts go in as UTF-8. The temporary byte arrays
        // live until the whole call has ended, which keeps their pointers valid. A missing entry
        // comes back as a null string and fails the row.
        QCOMPARE(t.translate(context.toUtf8().constData(), source.toUtf8().constData()), japanese);
    }

    void untranslatedStayEnglish()
    {
        QTranslator t;
        // Without this check a failed load would go unnoticed, since an empty translator also
        // returns nothing for the texts below.
        QVERIFY(t.load(QStringLiteral(":kestixXAFS_ja_JP"), QCoreApplication::applicationDirPath()));
        // Entries without a translation, and unknown texts, give nothing: the source is shown.
        QCOMPARE(t.translate("QObject", "Start"), QString());
        // The same context does translate other texts, so an empty result here concerns this entry
        // and not the context as a whole.
        QCOMPARE(t.translate("Searcher", "XAFS"), QString());
        QCOMPARE(t.translate("Searcher", "Not a catalog text"), QString());
    }
};

// Creates a QCoreApplication without a GUI; applicationDirPath() needs that instance.
QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
