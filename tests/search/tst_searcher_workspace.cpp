// The main window's workspaces, offscreen, against the loopback repository in
// this process: a window's state saved and opened in a fresh window gives the
// same works, shifts, selections, ranks, local files, methods and viewer
// settings (with the local files read again, or from the data kept in the
// workspace once they are gone); a local file gone is named and the rest
// restored; a refused workspace changes nothing. Dropped Athena projects
// give their groups as local works; the window's memory gives back the
// methods chosen unless the configuration sets them.
#include "config/config.h"
#include "elements/xraydata.h"
#include "plot/gui/chartcontrols.h"
#include "repository/server.h"
#include "search/gui/searcher.h"
#include "spectrum/gui/viewer.h"
#include "testsupport/searcherform.h"
#include "testsupport/viewerform.h"
#include "tests/work/workfixture.h"

#include <QCheckBox>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace fixture;

namespace {

// The ids put into the server's collection. The tests expect a search to find exactly these, and
// workOn touches works 0 to 3, so the list needs at least four entries.
const QStringList kIds = {QStringLiteral("cu-foil"), QStringLiteral("cu-10k"), QStringLiteral("cu-50k"),
                          QStringLiteral("cu-metal")};

// Maps an id to its sample file on disk. Two ids have files that do not follow the naming pattern
// and get a branch of their own; a new id in kIds needs either a branch or a file that fits the
// pattern.
QString collectionFile(const QString &id)
{
    if (id == QLatin1String("cu-foil"))
        return QStringLiteral(KX_SAMPLES_DIR "/cu_foil_k.xmu");
    if (id == QLatin1String("cu-metal"))
        return QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_metal_rt.xdi");
    // For example cu-10k becomes cu_10k.xmu. The id is copied first because replace changes the
    // string it is called on.
    return QStringLiteral(KX_DEMO_SPECTRA_DIR "/%1.xmu").arg(QString(id).replace(QLatin1Char('-'), QLatin1Char('_')));
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Date and keywords are the same for each document, so the id, used again as the specimen set, is
// what tells the found works apart.
QJsonObject document(const QString &id)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}},
            {QStringLiteral("date_uploaded_dtsi"), QStringLiteral("2024-05-01T10:00:00Z")},
            {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge")}},
            {QStringLiteral("specimen_set_tesim"), QJsonArray{id}}};
}

// What a user sees of one work: its row and its curve.
QString workState(const Work &w)
{
    // Shifts, similarity, dx and e0 are written with 17 significant digits, enough to tell any two
    // different doubles apart, so equal strings mean equal values. Calibration and the pre-edge
    // range use the default six digits. Curve points are compared by their number, not by their
    // values. Each chained arg fills the lowest marker still left, so the calls must stay in the
    // order of the numbers.
    return QStringLiteral("%1|%2|%3|%4|read %5|shift %6|show %7|M %8|S %9|rank %10 %11 %12|points %13|dx %14")
               .arg(w.id(), w.dataFileText(), w.date(), w.keyWords())
               .arg(w.dataOk())
               .arg(w.shiftEv(), 0, 'g', 17)
               .arg(w.isShown())
               .arg(w.isMultiSelected())
               .arg(w.isSingleSelected())
               .arg(int(w.rankState()))
               .arg(w.rank())
               .arg(w.similarityDeg(), 0, 'g', 17)
               .arg(w.spectrum().points.size())
               .arg(w.spectrum().dx, 0, 'g', 17) +
        QStringLiteral("|calibration %1|mode %2|pre %3 %4")
            .arg(w.calibrationShiftEv())
            .arg(int(w.spectrum().normalisationMode()))
            .arg(w.spectrum().normalisationParameters().preFromEv)
            .arg(w.spectrum().normalisationParameters().preToEv) +
        QStringLiteral("|edge %1|%2|e0 %3").arg(w.edgeLabel(), w.normalisationNote()).arg(w.spectrum().e0, 0, 'g', 17);
}

// One line for each work in list order, so a work that is missing, added or out of place shows up
// in a comparison as well as a changed one.
QStringList worksState(const Works &works)
{
    QStringList out;
    for (const Work *w : works.works())
        out << workState(*w);
    return out;
}

// The form's fields and choices that a workspace holds.
QStringList formState(Searcher &s)
{
    // Widgets are read through the form helpers and the look and fit settings from the viewer
    // itself. Everything becomes text in a fixed order, so one QCOMPARE covers it all and names
    // the index of the first field that differs.
    const SearcherForm form(s);
    Viewer &v = *s.viewer;
    const ViewerForm vf(v);
    return {form.QueryElem->text(),
            QString::number(form.AddAnd->isChecked()),
            QString::number(form.MaxDLsAtATime->value()),
            QString::number(form.AlignChoice->currentIndex()),
            QString::number(form.SimilarityChoice->currentIndex()),
            QString::number(form.SelTopRanks->isChecked()),
            QString::number(formChild<QCheckBox>(s, "AutoAlignPeaks")->isChecked()),
            QString::number(vf.XANES->isChecked()),
            QString::number(vf.Normalized->isChecked()),
            vf.ShiftByVal->text(),
            vf.EdgeEeV->text(),
            vf.Edges->currentText(),
            QStringLiteral("look %1 %2 %3 %4 %5")
                .arg(int(v.chartLook.view))
                .arg(int(v.chartLook.colours))
                .arg(v.chartLook.legend)
                .arg(int(v.chartLook.legendPlace))
                .arg(int(v.chartLook.tickNumbers)),
            QStringLiteral("fit %1 %2 %3 %4")
                .arg(v.fitSetup.settings().fitFrom)
                .arg(v.fitSetup.settings().fitTo)
                .arg(v.fitSetup.settings().maxComponents)
                .arg(v.fitSetup.settings().sumToOne)};
}

// Gives the first argument of each recorded emission in the order they came, which for
// Searcher::log is the message. The signal spied on must have at least one argument.
QStringList firstArguments(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

// The tests share one server and one temporary folder but make their own windows. Most follow one
// pattern: workOn fills a window, its state goes to a file, a second window reads the file, and
// the two are compared through worksState and formState.
class TestSearcherWorkspace : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    // The working directory before the tests, put back in cleanupTestCase so that the process is
    // no longer inside tmp when the folder is removed.
    QString oldCurrent;
    RepositoryServer server;

    QString dataPath() const { return tmp.filePath(QStringLiteral("data")); }

    // Each window gets the same instance name, so a window that saves and the one that restores do
    // not differ by name. The caller owns the window, and some tests end a scope to destroy the
    // first one before making the next.
    std::unique_ptr<Searcher> newSearcher()
    {
        auto s = std::make_unique<Searcher>();
        s->setInstanceName(QStringLiteral("Searcher-0"));
        return s;
    }

    // True when no search runs, the service has nothing running, queued or being read, and no
    // found work is still downloading. Local works are not looked at. An idle window with no works
    // counts as settled.
    static bool settled(const Searcher &s)
    {
        if (s.searching() || s.service.running() != 0 || s.service.queued() != 0 || s.service.reading() != 0)
            return false;
        return std::none_of(s.searchWorks.works().cbegin(), s.searchWorks.works().cend(),
                            [](const Work *w) { return w->readState() == Work::ReadState::Downloading; });
    }

    // Runs the event loop until the window is settled, for at most 30 seconds, and returns false
    // on a timeout. It returns at once if the window is settled already, so the search or opening
    // waited for must have started before the call.
    static bool waitSettled(const Searcher &s)
    {
        return QTest::qWaitFor([&s]() { return settled(s); }, 30000);
    }

    // Local files of their own, copied into `dir`, so that a test may take them away.
    static QStringList localCopies(const QString &dir)
    {
        // The order matters to the callers: local work 0 is cu_150k, 1 is cu_romanglass and 2 is
        // the group in Xe.prj.
        QStringList paths;
        for (const QString &source : {QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_150k.xmu"),
                                      QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_romanglass.xdi"),
                                      QStringLiteral(KX_SOURCE_DIR "/tests/data/athena/Xe.prj")}) {
            const QString path = QDir(dir).filePath(QFileInfo(source).fileName());
            // QFile::copy does not overwrite, so a copy left from before has to go first.
            QFile::remove(path);
            // A copy that fails is left out, which makes the list shorter than three; callers
            // notice by the count.
            if (QFile::copy(source, path))
                paths << path;
        }
        return paths;
    }

    // A window after a morning's work: a search, two dropped files and a
    // project, shifts, M and S, a Compare, and choices in the form and the viewer.
    void workOn(Searcher &s, const QStringList &locals)
    {
        // Index 1 is the derivative alignment, the pairing that methodsRemembered checks against
        // the viewer's method.
        SearcherForm form(s);
        form.AlignChoice->setCurrentIndex(1);
        form.Search->click();
        // The indexed works used below exist only once the search has ended. A failed check in
        // this helper returns from the helper alone; the calling test is marked failed but goes
        // on.
        QVERIFY(waitSettled(s));
        QCOMPARE(s.searchWorks.size(), kIds.size());
        QList<QUrl> urls;
        for (const QString &path : locals)
            urls << QUrl::fromLocalFile(path);
        s.dropped(urls);
        // Two spectra give one work each, and Xe.prj holds a single group: three in all.
        QCOMPARE(s.localWorks.size(), 3);

        // Each change below goes to a different work or setting, so a state restored to the wrong
        // work, or not at all, shows up in the comparison.
        s.searchWorks.at(0)->setShiftEv(1.5);
        s.searchWorks.at(1)->setShown(false);
        s.searchWorks.at(2)->setMultiSelected(true);
        s.localWorks.at(1)->setShiftEv(-2.25);
        // The project already gives this group a shift of its own, 3 in
        // droppedProjectGivesItsGroups_data; the calibration shift is kept as a separate value.
        s.localWorks.at(2)->setCalibrationShiftEv(0.5);
        // Only the pre-edge range is changed, to -120 to -40; the other parameters keep their
        // defaults. workState prints both ends and the mode.
        NormalisationParameters own;
        own.preFromEv = -120;
        own.preToEv = -40;
        s.searchWorks.at(3)->setNormalisation(own, NormalisationMode::Standard);
        // The single selection is made before Compare is pressed. The rank is checked right after
        // the click without a wait, so the comparison has to be finished when click returns.
        s.localWorks.at(0)->setSingleSelected(true);
        form.Compare->click();
        QVERIFY(s.searchWorks.at(0)->rankState() == RankState::Ranked);
        ViewerForm(*s.viewer).XANES->setChecked(false);
        ViewerForm(*s.viewer).ShiftByVal->setText(QStringLiteral("0.35"));
        // The current settings are copied, changed and set back as a whole, so fields not named
        // here keep their values.
        LcfSettings fit = s.viewer->fitSetup.settings();
        fit.fitFrom = -30;
        fit.fitTo = 60;
        fit.maxComponents = 2;
        fit.sumToOne = false;
        s.viewer->fitSetup.setSettings(fit);
        ChartLook look;
        look.view = ChartLook::View::Derivative;
        look.colours = ChartSettings::Colours::Palette;
        look.legend = false;
        look.legendPlace = ChartSettings::LegendPlace::TopLeft;
        look.tickNumbers = ChartSettings::TickNumbers::Plain;
        // The look is given to the controls and also to the viewer's chartLook, which is the one
        // formState reads.
        s.viewer->chartControls->setLook(look);
        s.viewer->chartLook = look;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        oldCurrent = QDir::currentPath();
        // From here on a relative path leads into the temporary folder, not into the directory the
        // tests were started from.
        QVERIFY(QDir::setCurrent(tmp.path()));
        loadBuiltInXrayData();
        for (const QString &id : kIds) {
            server.collection.addDocument(document(id));
            const QString path = collectionFile(id);
            const QString name = QFileInfo(path).fileName();
            // The archive's metadata names the data file, and the file is stored under that same
            // name, so both entries must use the one variable.
            server.collection.setArchive(
                id, archive({{metaName, localMeta(QStringLiteral("plain"), name)}, {name, fileBytes(path)}}));
        }
        // Port 0 lets the system choose a free port, so the address is known only after this call;
        // init asks the server for it.
        QVERIFY(server.listen(0));
    }

    void cleanupTestCase() { QDir::setCurrent(oldCurrent); }

    // Runs before each test and each data row, after initTestCase, when the server has its port.
    void init() { configureDeployment(dataPath(), server.baseUrl()); }

    void restoredInAFreshWindow_data()
    {
        QTest::addColumn<bool>("embedFiles");
        QTest::addColumn<bool>("filesGone");
        // The two rows differ in both flags. Files gone without their data in the workspace is the
        // case of localFileGoneIsNamed.
        QTest::newRow("local files read again") << false << false;
        QTest::newRow("local files from the workspace, the files gone") << true << true;
    }

    void restoredInAFreshWindow()
    {
        QFETCH(bool, embedFiles);
        QFETCH(bool, filesGone);
        QTemporaryDir dir;
        const QStringList locals = localCopies(dir.path());
        QCOMPARE(locals.size(), 3);
        auto before = newSearcher();
        workOn(*before, locals);
        const QString path = dir.filePath(QStringLiteral("morning.kxws"));
        QVERIFY(before->saveWorkspaceTo(path, embedFiles));
        // The first window stays open with its works in memory, so it can still be compared
        // against once its files are deleted.
        if (filesGone) {
            for (const QString &local : locals)
                QVERIFY(QFile::remove(local));
        }

        auto after = newSearcher();
        // The count is taken before the workspace is opened, so that mid() below leaves out the
        // first window's own search and downloads.
        const qsizetype firstRequest = server.requests().size();
        QVERIFY(after->openWorkspaceFrom(path));
        // The found works are downloaded after openWorkspaceFrom returns, so their curves can be
        // compared only once the window has settled.
        QVERIFY(waitSettled(*after));
        QApplication::processEvents();

        QCOMPARE(worksState(after->searchWorks), worksState(before->searchWorks));
        QCOMPARE(worksState(after->localWorks), worksState(before->localWorks));
        QCOMPARE(formState(*after), formState(*before));
        // The found works were downloaded, not searched for, and the archives
        // the first window downloaded came from the cache (a 304 each).
        int downloads = 0;
        for (const RequestRecord &r : server.requests().mid(firstRequest)) {
            QVERIFY2(r.download, qPrintable(r.target));
            // A conditional request answered with 304 Not Modified carries no body, so the data
            // has to come from the cached copy.
            QVERIFY2(r.conditional && r.status == 304, qPrintable(r.target));
            ++downloads;
        }
        // The exact count also makes sure the loop above had requests to check: one download for
        // each id and no more.
        QCOMPARE(downloads, kIds.size());
    }

    // With the repository out of reach, a restored window reads its found
    // works from the download cache.
    void restoredOutOfReach()
    {
        QTemporaryDir dir;
        auto before = newSearcher();
        workOn(*before, localCopies(dir.path()));
        const QString path = dir.filePath(QStringLiteral("offline.kxws"));
        QVERIFY(before->saveWorkspaceTo(path, false));
        // The port is kept so that the server can come back at the same address after the outage.
        const quint16 port = quint16(QUrl(server.baseUrl()).port());
        server.close();
        auto after = newSearcher();
        QVERIFY(after->openWorkspaceFrom(path));
        // The outcome is stored and verified later, because a failing QVERIFY here would leave the
        // test before the server listens again for the tests that follow.
        const bool settledOffline = waitSettled(*after);
        QApplication::processEvents();
        const bool listening = server.listen(port);
        QVERIFY(listening);
        QVERIFY(settledOffline);
        // The first window was filled with the server up, so being offline must make no difference
        // to the states.
        QCOMPARE(worksState(after->searchWorks), worksState(before->searchWorks));
        // Each found work that was read came from the cache, and says so.
        int fromCache = 0;
        for (const Work *w : after->searchWorks.works()) {
            if (w->readState() == Work::ReadState::Read || w->readState() == Work::ReadState::ReadGuessedName) {
                QVERIFY2(w->cachedOn().isValid(), qPrintable(w->id()));
                ++fromCache;
            }
        }
        // Without this the loop would pass even if none of the works had been read.
        QVERIFY(fromCache > 0);
    }

    // Saved again before its works are read, a restored window keeps the
    // states they wait for.
    void savedAgainBeforeTheDownloadsEnd()
    {
        QTemporaryDir dir;
        auto before = newSearcher();
        workOn(*before, localCopies(dir.path()));
        const QString first = dir.filePath(QStringLiteral("first.kxws"));
        QVERIFY(before->saveWorkspaceTo(first, false));
        auto between = newSearcher();
        QVERIFY(between->openWorkspaceFrom(first));
        // No events are run between opening and saving, and this check makes sure the second save
        // happens while downloads are still pending.
        QVERIFY(!settled(*between));
        const QString second = dir.filePath(QStringLiteral("second.kxws"));
        QVERIFY(between->saveWorkspaceTo(second, false));
        QVERIFY(waitSettled(*between));

        auto after = newSearcher();
        QVERIFY(after->openWorkspaceFrom(second));
        QVERIFY(waitSettled(*after));
        // The comparison goes back to the first window, two saves earlier, so a state lost in
        // either save or either opening is caught.
        QCOMPARE(worksState(after->searchWorks), worksState(before->searchWorks));
    }

    void localFileGoneIsNamed()
    {
        QTemporaryDir dir;
        const QStringList locals = localCopies(dir.path());
        auto before = newSearcher();
        workOn(*before, locals);
        const QString path = dir.filePath(QStringLiteral("w.kxws"));
        QVERIFY(before->saveWorkspaceTo(path, false));
        // The workspace was saved without the files' data, so this work has no other source. It is
        // the middle one of three, which shows that the works on both sides of it are kept.
        QVERIFY(QFile::remove(locals.at(1)));

        auto after = newSearcher();
        // The spy has to be in place before the opening, since the message may be sent while the
        // workspace is read.
        QSignalSpy logs(after.get(), &Searcher::log);
        QVERIFY(after->openWorkspaceFrom(path));
        QVERIFY(waitSettled(*after));
        QVERIFY(firstArguments(logs).contains(
            QStringLiteral("Workspace : local file not restored : %1 : no such file").arg(locals.at(1))));
        QStringList expected = worksState(before->localWorks);
        expected.removeAt(1);
        // The works after it move up a number.
        QCOMPARE(after->localWorks.size(), 2);
        QCOMPARE(workState(*after->localWorks.at(0)), expected.at(0));
        // This work was number 3 and is now number 2, so its full state text is not compared, only
        // its file text and its shift.
        QCOMPARE(after->localWorks.at(1)->dataFileText(), before->localWorks.at(2)->dataFileText());
        QCOMPARE(after->localWorks.at(1)->shiftEv(), before->localWorks.at(2)->shiftEv());
        QCOMPARE(after->searchWorks.size(), kIds.size());
    }

    void refusedWorkspaceChangesNothing()
    {
        QTemporaryDir dir;
        const QStringList locals = localCopies(dir.path());
        auto s = newSearcher();
        workOn(*s, locals);
        // Both lists are taken before the attempt, as text, so they stay as they were whatever
        // happens to the window.
        const QStringList found = worksState(s->searchWorks);
        const QStringList local = worksState(s->localWorks);
        const QString path = dir.filePath(QStringLiteral("later.kxws"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Valid JSON with the format name, so the version is what the refusal has to be about.
        f.write(R"({"format": "kestixXAFS workspace", "version": 2})");
        // Closing writes out the buffered bytes before the window reads the file.
        f.close();
        // Attached after workOn, so that its messages are not recorded; the comparison below
        // allows exactly one message.
        QSignalSpy logs(s.get(), &Searcher::log);
        QVERIFY(!s->openWorkspaceFrom(path));
        QCOMPARE(firstArguments(logs),
                 QStringList{QStringLiteral("Workspace not opened : %1 : workspace version 2: this program reads "
                                            "version 1")
                                 .arg(path)});
        QCOMPARE(worksState(s->searchWorks), found);
        QCOMPARE(worksState(s->localWorks), local);
    }

    void droppedProjectGivesItsGroups_data()
    {
        // The groups as Larch 0.9.58 reads them (tests/data/athena/README.md).
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<double>("shiftEv");
        QTest::addColumn<int>("points");
        QTest::addColumn<QStringList>("skipped");
        // Of five groups four become works. The %1 in the skipped message stands for the project's
        // path, which the test fills in.
        QTest::newRow("four mu(E) groups and a chi(k) one")
            << "MoO3-tutorial.prj" << QStringList{"moo3-defaults", "moo3-kmin", "moo3-th", "moo3-noth"} << 0.0 << 387
            << QStringList{"Project group skipped : %1:moo3_kmin_fit : chi(k) only, no mu(E)"};
        // The shift comes from the project, and the empty list means that no group is skipped.
        QTest::newRow("a merged group with a shift") << "Xe.prj" << QStringList{"Xe L2"} << 3.0 << 323 << QStringList();
    }

    void droppedProjectGivesItsGroups()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, names);
        QFETCH(double, shiftEv);
        QFETCH(int, points);
        QFETCH(QStringList, skipped);
        const QString path = QStringLiteral(KX_SOURCE_DIR "/tests/data/athena/") + file;
        auto s = newSearcher();
        QSignalSpy logs(s.get(), &Searcher::log);
        // The works are checked right after the drop with no wait, so reading a project has to be
        // complete when dropped returns.
        s->dropped({QUrl::fromLocalFile(path)});
        QCOMPARE(s->localWorks.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            const Work *w = s->localWorks.at(i);
            QCOMPARE(w->dataFileText(), names.at(i));
            // Works are numbered from 1, their indexes from 0.
            QCOMPARE(w->number(), i + 1);
            QCOMPARE(w->shiftEv(), shiftEv);
            QCOMPARE(w->spectrum().points.size(), points);
            QVERIFY(w->dataOk());
        }
        const QStringList lines = firstArguments(logs);
        for (const QString &line : skipped)
            QVERIFY2(lines.contains(line.arg(path)), qPrintable(lines.join(QLatin1Char('\n'))));
        // For the first row this reads "4 groups as local works, 1 skipped". Other messages may
        // stand beside it, as the list is only searched.
        QVERIFY(lines.contains(QStringLiteral("Project read : %1 : %2 groups as local works, %3 skipped")
                                   .arg(path)
                                   .arg(names.size())
                                   .arg(skipped.size())));
    }

    void refusedProjectIsNamed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.prj"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The first 200 bytes are a real project's beginning, so the file starts as one and then
        // breaks off.
        f.write(fileBytes(QStringLiteral(KX_SOURCE_DIR "/tests/data/athena/Xe.prj")).left(200));
        f.close();
        auto s = newSearcher();
        QSignalSpy logs(s.get(), &Searcher::log);
        s->dropped({QUrl::fromLocalFile(path)});
        QCOMPARE(s->localWorks.size(), 0);
        QCOMPARE(logs.size(), 1);
        // Only the start of the message is fixed; the reason after the last colon is left open.
        QVERIFY2(logs.at(0).at(0).toString().startsWith(QStringLiteral("Dropped file not added : %1 : ").arg(path)),
                 qPrintable(logs.at(0).at(0).toString()));
    }

    void placesRemembered()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("window.ini"));
        QRect main;
        QRect viewer;
        {
            auto s = newSearcher();
            s->show();
            s->viewer->show();
            s->move(17, 23);
            s->viewer->move(300, 40);
            // Lets the show and move requests take effect before the geometry is read and
            // remembered.
            QApplication::processEvents();
            main = s->geometry();
            viewer = s->viewer->geometry();
            QVERIFY(s->rememberWindow(path));
        }
        // The first window is destroyed by now, so the positions can come only from the file.
        auto s = newSearcher();
        QVERIFY(s->restoreRememberedWindow(path));
        QCOMPARE(s->geometry(), main);
        QCOMPARE(s->viewer->geometry(), viewer);
    }

    void methodsRemembered_data()
    {
        QTest::addColumn<QString>("configuredAlignment");
        QTest::addColumn<int>("alignChoice");
        // An empty string means that the key is not set, so the remembered index 1 is expected; in
        // the next row first-peak gives index 0 although 1 was remembered.
        QTest::newRow("the last run's choice") << QString() << 1;
        QTest::newRow("the configuration's key wins") << "first-peak" << 0;
    }

    void methodsRemembered()
    {
        QFETCH(QString, configuredAlignment);
        QFETCH(int, alignChoice);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("window.ini"));
        {
            auto s = newSearcher();
            SearcherForm(*s).AlignChoice->setCurrentIndex(1);
            SearcherForm(*s).SelSimTh->setChecked(true);
            QVERIFY(s->rememberWindow(path));
        }
        // Set after the first window is gone and before the second is made, so only the second
        // window meets the key.
        if (!configuredAlignment.isEmpty())
            config.set(QStringLiteral("ALIGNMENT"), configuredAlignment, QString());
        auto s = newSearcher();
        s->restoreRememberedWindow(path);
        QCOMPARE(SearcherForm(*s).AlignChoice->currentIndex(), alignChoice);
        // The choice shown in the form and the method the viewer uses must agree: index 1 with
        // Derivative, 0 with FirstPeak.
        QCOMPARE(s->viewer->alignMethod, alignChoice == 1 ? AlignMethod::Derivative : AlignMethod::FirstPeak);
        QVERIFY(SearcherForm(*s).SelSimTh->isChecked()); // no key sets it: as it was left
    }
};

// Supplies main() with the application object that the windows need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSearcherWorkspace)
#include "tst_searcher_workspace.moc"
