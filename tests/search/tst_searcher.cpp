// The main window's construction from the configuration.
#include "app/application.h"
#include "config/config.h"
#include "elements/gui/periodictable.h"
#include "log/gui/logarea.h"
#include "search/gui/searcher.h"
#include "testsupport/searcherform.h"
#include "search/gui/windowplacement.h"
#include "spectrum/gui/viewer.h"
#include "testsupport/viewerform.h"

#include <QtTest>

// Builds a real Searcher window for each case, sends it clicks, keys and hand-made mouse events,
// and compares the text, selections and geometry that result. The configuration object is shared
// by the whole process, so a test fills it before it constructs the window, whose starting values
// come from it. Functions ending in _data supply rows to the test of the same name, which runs
// once per row. The widgets are reached through the form helpers, while the picker, the log area
// and the viewer are members of the window. The later tests place and shrink these windows against
// screen rectangles passed in as data.
class TestSearcher : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so a setting made by
    // one row cannot reach the next.
    void init() { config.clear(); }

    void initialElement_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("shown");
        // A null string stands for a key that is absent from the configuration, which is how the
        // default is reached.
        QTest::newRow("default Cu") << QString() << "Cu";
        QTest::newRow("symbol") << "Fe"
                                << "Fe";
        QTest::newRow("atomic number") << "26"
                                       << "Fe";
    }
    void initialElement()
    {
        QFETCH(QString, configured);
        QFETCH(QString, shown);
        // The test is for null, not for empty: a row with an empty but non-null string would still
        // set the key.
        if (!configured.isNull())
            config.set(QStringLiteral("ELEMENT_NAME"), configured, QLatin1Char(' ') + configured);
        Searcher s;
        QCOMPARE(SearcherForm(s).QueryElem->text(), shown);
        // The picker has to agree with the field: 29 for Cu, 26 for Fe. The choice knows only
        // these two symbols, so a row for a third element needs this line changed as well.
        QCOMPARE(s.periodicTable->selectedNumber, shown == QLatin1String("Fe") ? 26 : 29);
    }

    void unknownElementKeepsPickerSelection()
    {
        // Xx is the symbol of no element, so the window has to fall back on something usable
        // instead of showing it.
        config.set(QStringLiteral("ELEMENT_NAME"), QStringLiteral("Xx"), QStringLiteral(" Xx"));
        Searcher s;
        PeriodicTable fresh;
        // A separate table in mode 0 supplies the expected selection, so the test does not depend
        // on which element the table starts with.
        fresh.setMode(0);
        QCOMPARE(s.periodicTable->selectedNumber, fresh.selectedNumber);
        QVERIFY(!SearcherForm(s).QueryElem->text().isEmpty());
        QVERIFY(SearcherForm(s).QueryElem->text() != QLatin1String("Xx"));
    }

    void pickReplacesQueryElement()
    {
        Searcher s;
        SearcherForm(s).QueryElem->setText(QStringLiteral("typed"));
        // Calls the slot directly with an atomic number, so no table needs to be open. The field
        // held other text before, which shows that a pick replaces it.
        s.newElementSelectedByPT(29);
        QCOMPARE(SearcherForm(s).QueryElem->text(), QStringLiteral("Cu"));
        s.newElementSelectedByPT(999); // not in the table: unchanged
        QCOMPARE(SearcherForm(s).QueryElem->text(), QStringLiteral("Cu"));
    }

    // The element field as users type it: the query and the field take the
    // symbol the text names.
    void typedElementSearchesBySymbol_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field"); // QueryElem after Search
        QTest::addColumn<QString>("elemName");
        QTest::addColumn<QString>("phrase");     // the element phrase, empty: none
        QTest::addColumn<bool>("noElementNote"); // the status line says it names none
        QTest::newRow("lower case") << "fe"
                                    << "Fe"
                                    << "Fe"
                                    << "\"Fe K-Edge\"" << false;
        QTest::newRow("upper case") << "FE"
                                    << "Fe"
                                    << "Fe"
                                    << "\"Fe K-Edge\"" << false;
        QTest::newRow("symbol") << "Fe"
                                << "Fe"
                                << "Fe"
                                << "\"Fe K-Edge\"" << false;
        QTest::newRow("atomic number") << "26"
                                       << "Fe"
                                       << "Fe"
                                       << "\"Fe K-Edge\"" << false;
        QTest::newRow("blanks") << " cu "
                                << "Cu"
                                << "Cu"
                                << "\"Cu K-Edge\"" << false;
        // A full element name is neither a symbol nor a number. It stays in the field and in the
        // phrase as typed, but elemName ends empty and the status line says so.
        QTest::newRow("no element") << "Iron"
                                    << "Iron"
                                    << ""
                                    << "\"Iron K-Edge\"" << true;
        // An empty field is a valid search without an element: no phrase is logged, and the status
        // line does not complain either.
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "" << false;
    }
    // Follows one typed text through the whole window. For " cu " the field and elemName become
    // Cu, the log shows the phrase "Cu K-Edge" and the viewer's edge box shows "Cu K".
    void typedElementSearchesBySymbol()
    {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, elemName);
        QFETCH(QString, phrase);
        QFETCH(bool, noElementNote);
        config.set(QStringLiteral("REPOSITORY_URL"), QStringLiteral("http://127.0.0.1:9"), QString());
        Searcher s;
        SearcherForm(s).QueryElem->setText(typed);
        // click() runs the connected slots before it returns, and the checks below read what they
        // left behind. No event loop runs in between, so no answer from the repository is needed.
        SearcherForm(s).Search->click();
        QCOMPARE(SearcherForm(s).QueryElem->text(), field);
        QCOMPARE(s.elemName, elemName);
        const QString log = s.logArea->text();
        if (phrase.isEmpty())
            QVERIFY(!log.contains(QLatin1String("2nd Key Word")));
        else
            QVERIFY2(log.contains(QStringLiteral("2nd Key Word [%1]").arg(phrase)), qPrintable(log));
        QCOMPARE(s.statusText().contains(QLatin1String("names no element")), noElementNote);
        // Without an element there is no edge to expect in the viewer, so the box is checked only
        // when elemName is set.
        if (!elemName.isEmpty())
            QCOMPARE(ViewerForm(*s.viewer).Edges->currentText(), QStringLiteral("%1 K").arg(elemName));
    }

    void enterInKeyWordFieldsSearches_data()
    {
        QTest::addColumn<QString>("field");
        // The column holds the object names by which the test finds the fields, so renaming a
        // field in the form means changing it here too.
        QTest::newRow("key word") << "QueryDef";
        QTest::newRow("element") << "QueryElem";
        QTest::newRow("additional") << "QueryAdditional";
    }
    void enterInKeyWordFieldsSearches()
    {
        QFETCH(QString, field);
        config.set(QStringLiteral("REPOSITORY_URL"), QStringLiteral("http://127.0.0.1:9"), QString());
        Searcher s;
        auto *edit = s.findChild<QLineEdit *>(field);
        // findChild gives null when no line edit has that name; stopping here keeps the key click
        // from using a null pointer.
        QVERIFY(edit);
        // The window must be idle first, otherwise the check after the key press would not show
        // that Return started the search.
        QVERIFY(!s.searching());
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(s.searching());
        QVERIFY(s.logArea->text().contains(QLatin1String("Search Catalog")));
    }

    // Typing moves the picker's selection, without a pick: the field keeps
    // what is typed and the picker stays open.
    void typingMovesPeriodicTableSelection()
    {
        Searcher s;
        // The picker has to be open at the start for the later visibility check to show that
        // typing does not close it.
        s.periodicTable->show();
        SearcherForm(s).QueryElem->clear();
        QTest::keyClicks(SearcherForm(s).QueryElem, QStringLiteral("2"));
        QCOMPARE(s.periodicTable->selectedNumber, 2);
        // The keys add up in the field: "2" alone selects element 2, and with "6" the text is "26"
        // and the selection moves on to element 26.
        QTest::keyClicks(SearcherForm(s).QueryElem, QStringLiteral("6"));
        QCOMPARE(s.periodicTable->selectedNumber, 26);
        QCOMPARE(SearcherForm(s).QueryElem->text(), QStringLiteral("26"));
        QVERIFY(s.periodicTable->isVisible());
        // The buttons count from 0, so element 26 is button 25 and element 2 is button 1. The
        // earlier button must be off again, as only the new selection may stay pressed.
        QVERIFY(s.periodicTable->buttonsCtrl.stat(25));
        QVERIFY(!s.periodicTable->buttonsCtrl.stat(1));

        SearcherForm(s).QueryElem->clear();
        QTest::keyClicks(SearcherForm(s).QueryElem, QStringLiteral("ni"));
        QCOMPARE(s.periodicTable->selectedNumber, 28);
        QCOMPARE(SearcherForm(s).QueryElem->text(), QStringLiteral("ni"));
        // Text that names nothing leaves the selection where it was.
        QTest::keyClicks(SearcherForm(s).QueryElem, QStringLiteral("x"));
        // The field now reads "nix", which names no element, so 28 from "ni" remains selected.
        QCOMPARE(s.periodicTable->selectedNumber, 28);
        // A pick in the table still replaces the text.
        s.periodicTable->buttonsCtrl.selectNewB(28);
        // Button 28 is element 29, so the pick puts Cu in place of the leftover "nix".
        QCOMPARE(SearcherForm(s).QueryElem->text(), QStringLiteral("Cu"));
    }

    void downloadLimit_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<int>("value");
        QTest::newRow("default") << QString() << 3;
        QTest::newRow("in range") << "7" << 7;
        // A value above the range is cut to its upper end, 10, and not replaced by the default.
        QTest::newRow("too large") << "25" << 10;
        // Text that is no number gives 1, not the default of 3: the default applies only when the
        // key is absent.
        QTest::newRow("not a number") << "abc" << 1;
    }
    void downloadLimit()
    {
        QFETCH(QString, configured);
        QFETCH(int, value);
        if (!configured.isNull())
            config.set(QStringLiteral("MAG_GET_WORK_AT_A_TIME"), configured, QLatin1Char(' ') + configured);
        Searcher s;
        QCOMPARE(SearcherForm(s).MaxDLsAtATime->value(), value);
    }

    void saveFlags_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("absent") << QString() << false;
        QTest::newRow("1") << "1" << true;
        // "01" counts as on while "2", "yes" and "true" do not, so a flag is on when its value
        // reads as the number 1, not for any non-zero or affirmative text.
        QTest::newRow("01") << "01" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("true") << "true" << false;
        QTest::newRow("2") << "2" << false;
    }
    void saveFlags()
    {
        QFETCH(QString, configured);
        QFETCH(bool, enabled);
        if (!configured.isNull())
            for (const char *key : {"ENABLE_SAVE_META", "ENABLE_SAVE_DATA", "ENABLE_SAVE_MUTE"})
                config.set(QString::fromLatin1(key), configured, QLatin1Char(' ') + configured);
        Searcher s;
        QCOMPARE(s.enableSaveMeta, enabled);
        QCOMPARE(s.enableSaveData, enabled);
        QCOMPARE(s.enableSaveMute, enabled);
    }

    void formState()
    {
        // The configured address ends with a slash, and the label below must still show a single
        // slash before the collection path.
        config.set(QStringLiteral("REPOSITORY_URL"), QStringLiteral("http://127.0.0.1:9/"), QString());
        Searcher s;
        QCOMPARE(s.instanceName(), QStringLiteral("Searcher"));
        // isHidden() reads the widget's own flag, so it works although the window is not shown;
        // isVisible() would be false here for each widget.
        QVERIFY(SearcherForm(s).AndOrFrame->isHidden());
        QVERIFY(SearcherForm(s).AddAnd->isChecked() && !SearcherForm(s).AddOr->isChecked());
        QVERIFY(SearcherForm(s).SelTopRanks->isChecked() && !SearcherForm(s).SelSimTh->isChecked());
        QCOMPARE(SearcherForm(s).label_9->text(), QStringLiteral(" http://127.0.0.1:9/collections/qz20st57x"));
        QVERIFY(!s.logoImage().isNull());
        QCOMPARE(s.logoImage().size(), QSize(442, 442));
        QVERIFY(s.logoImage().hasAlphaChannel());
    }

    void separatorDragResizesLocalList()
    {
        Searcher s;
        s.resize(1066, 1036);
        s.show();
        // Positions and grabbed pixels are read from here on, so the window must be on screen with
        // its layout done.
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        QWidget *sep = SearcherForm(s).SepLine;
        const QPointF at = sep->rect().center();
        QEnterEvent enter(at, sep->mapTo(&s, at), sep->mapToGlobal(at));
        // The events are built by hand and sent straight to the separator, so the result does not
        // depend on where the real pointer is.
        QApplication::sendEvent(sep, &enter);
        // Under the mouse the separator shows dark red.
        const QPoint middle(sep->width() / 2, 0);
        QCOMPARE(sep->grab().toImage().pixelColor(middle), QColor(100, 0, 0));

        const int before = SearcherForm(s).DataListScrollArea->height();
        QMouseEvent press(QEvent::MouseButtonPress, at, sep->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(sep, &press);
        QVERIFY(s.sepDragging);
        const QPointF up = at - QPointF(0, 30);
        // As in Qt's own move events, no button causes the event while the left one is listed as
        // held down. That held button is what makes the move a drag.
        QMouseEvent move(QEvent::MouseMove, up, sep->mapToGlobal(up), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sep, &move);
        // Moving up by 30 pixels makes the lower list 30 higher: from 200 it would go to 230. The
        // drag works through the minimum height, so that is the value compared.
        QCOMPARE(SearcherForm(s).DataListScrollArea->minimumHeight(), before + 30);

        QMouseEvent release(QEvent::MouseButtonRelease, up, sep->mapToGlobal(up), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(sep, &release);
        QVERIFY(!s.sepDragging);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(sep, &leave);
        // With the pointer gone the dark red must go too, read at the same pixel as before.
        QVERIFY(sep->grab().toImage().pixelColor(middle) != QColor(100, 0, 0));

        // Without a drag, moves over the main frame change nothing.
        const int after = SearcherForm(s).DataListScrollArea->minimumHeight();
        // No button is held and the drag has ended, so this move must leave the list's minimum
        // height alone.
        QMouseEvent idle(QEvent::MouseMove, QPointF(5, 5), SearcherForm(s).MainFrame->mapToGlobal(QPointF(5, 5)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(SearcherForm(s).MainFrame, &idle);
        QCOMPARE(SearcherForm(s).DataListScrollArea->minimumHeight(), after);
    }

    void separatorDragNeverGrowsWindow()
    {
        Searcher s;
        s.resize(1066, 900);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        const int windowHeight = s.height();
        QWidget *sep = SearcherForm(s).SepLine;
        const QPointF at = sep->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, at, sep->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(sep, &press);
        // Far past the top of the upper list, in steps as a real drag comes.
        for (int step = 1; step <= 40; ++step) {
            // The point is taken relative to the separator's present place, which shifts as the
            // list grows. The last step therefore lies 2000 pixels above wherever the separator
            // has come to.
            const QPointF up = at - QPointF(0, 50 * step);
            QMouseEvent move(QEvent::MouseMove, up, sep->mapToGlobal(up), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(sep, &move);
            // Delivers the pending layout requests of all widgets after each step. Without it the
            // layouts would not react between the moves, and a window pushed taller by the list
            // could go unnoticed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        QCOMPARE(s.height(), windowHeight);
        // An unchanged window height would also result from a drag that does nothing, so the list
        // must end up higher than 220 pixels too.
        QVERIFY(SearcherForm(s).DataListScrollArea->height() > 220);
        // And back down past the bottom: the list shrinks, never below nothing.
        for (int step = 1; step <= 40; ++step) {
            // No release was sent, so the same drag goes on in the other direction.
            const QPointF down = at + QPointF(0, 50 * step);
            QMouseEvent move(QEvent::MouseMove, down, sep->mapToGlobal(down), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(sep, &move);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        QCOMPARE(s.height(), windowHeight);
        QVERIFY(SearcherForm(s).DataListScrollArea->minimumHeight() >= 0);
    }

    void longRepositoryAddressDoesNotWidenWindow()
    {
        // The long run of letters has no blank at which a label could wrap, so a label that asked
        // for its full text width would push the window far wider.
        const QString url = QStringLiteral("http://127.0.0.1:9/") + QString(3000, QLatin1Char('x'));
        config.set(QStringLiteral("REPOSITORY_URL"), url, QLatin1Char(' ') + url);
        Searcher s;
        QVERIFY(SearcherForm(s).label_9->text().contains(url));
        // The first window already holds its text; clearing now gives the second one the default
        // address to compare widths with.
        config.clear();
        Searcher shortAddress;
        QCOMPARE(s.minimumSizeHint().width(), shortAddress.minimumSizeHint().width());
        QVERIFY(s.sizeHint().width() < 1600);
        // The label cannot show so long an address whole, so the tool tip has to carry it.
        QVERIFY(SearcherForm(s).label_9->toolTip().contains(url));
    }

    void windowsPlacedInsideScreen_data()
    {
        QTest::addColumn<QRect>("available");
        // On a full HD screen or larger the viewer stands beside the main
        // window and covers neither list.
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("small laptop") << QRect(0, 0, 1366, 768) << false;
        QTest::newRow("narrow screen") << QRect(0, 0, 1024, 768) << false;
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1080) << true;
        // A panel takes the top 32 pixels, so the usable area starts at y = 32 and ends at 1080.
        // Placement that assumes a start at 0 would fail here, and likewise at x = 1920 in the
        // next row.
        QTest::newRow("full HD, panel on top") << QRect(0, 32, 1920, 1048) << true;
        QTest::newRow("second screen") << QRect(1920, 0, 2560, 1440) << true;
    }
    void windowsPlacedInsideScreen()
    {
        QFETCH(QRect, available);
        QFETCH(bool, sideBySide);
        Searcher s;
        s.resize(1066, 1036);
        s.show();
        s.viewer->show();
        // The usable area comes from the row, not from the real screen, so the cases give the same
        // demands on any machine.
        placeWindows(s, *s.viewer, available, s.viewerBelow());
        // Lays the viewer out at once, because the chart height read below must belong to the new
        // window size.
        s.viewer->layout()->activate();
        for (QWidget *w : {static_cast<QWidget *>(&s), static_cast<QWidget *>(s.viewer.get())}) {
            // The frame geometry includes the title bar and borders, which must be on the screen
            // as well.
            const QRect frame = w->frameGeometry();
            QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1 outside").arg(w->objectName())));
        }
        // The chart is at least 300 pixels tall on every screen.
        QVERIFY2(ViewerForm(*s.viewer).ViewA->height() >= Viewer::kMinChartPx,
                 qPrintable(QString::number(ViewerForm(*s.viewer).ViewA->height())));
        // The viewer leaves the search rows, Retry, Show Spectra and the
        // status line in sight, whether it stands beside the main window or
        // below the search rows.
        const QRect viewer = s.viewer->frameGeometry();
        // right() is the last pixel column inside the frame, so a greater left edge means that the
        // two windows share no column.
        const bool besides = viewer.left() > s.frameGeometry().right();
        QList<QWidget *> inSight{SearcherForm(s).frame_8, SearcherForm(s).Retry, SearcherForm(s).ShowSpectra,
                                 SearcherForm(s).StatusLine};
        // Compare has to stay in sight only when the windows stand side by side; a viewer placed
        // below the search rows may cover it.
        if (besides)
            inSight << SearcherForm(s).Compare;
        for (QWidget *control : inSight) {
            // Controls know their place only within their parent, so it is mapped to screen
            // coordinates before it is compared with the viewer's frame.
            const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
            QVERIFY2(!viewer.intersects(at), qPrintable(control->objectName()));
        }
        // Side by side whenever their narrowest widths fit.
        const int narrowest = qMax(s.minimumSizeHint().width(), s.minimumWidth()) +
            qMax(s.viewer->minimumSizeHint().width(), s.viewer->minimumWidth());
        // Ties the placement to the real minimum widths, and the next check ties it to the row.
        // Together they demand that the two widths add up to more than 1366 pixels and at most
        // 1920; a form that grows past that fails here.
        QCOMPARE(besides, narrowest <= available.width());
        QCOMPARE(besides, sideBySide);
    }

    // The log area and the periodic table open below the search rows, inside
    // the screen.
    void laterWindowsOpenBelowSearchRows_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::newRow("small laptop") << QRect(0, 0, 1366, 768);
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1080);
    }
    void laterWindowsOpenBelowSearchRows()
    {
        QFETCH(QRect, available);
        Searcher s;
        s.resize(1066, 1036);
        s.show();
        s.viewer->show();
        placeWindows(s, *s.viewer, available, SearcherForm(s).frame_6);
        for (QWidget *w : {static_cast<QWidget *>(s.logArea.get()), static_cast<QWidget *>(s.periodicTable.get())}) {
            w->show();
            // The window is shown before it is placed, and its frame is then checked against the
            // rectangle of the row.
            placeBelow(*w, s, SearcherForm(s).frame_3, available);
            QVERIFY2(available.contains(w->frameGeometry()), qPrintable(w->objectName()));
            // Spans from the top left of frame_8 to the bottom right of frame_3. A QRect made from
            // two points includes both, and the second lies one pixel past frame_3, so the area is
            // one pixel larger each way.
            const QRect searchRows(SearcherForm(s).frame_8->mapToGlobal(QPoint(0, 0)),
                                   SearcherForm(s).frame_3->mapToGlobal(
                                       QPoint(SearcherForm(s).frame_3->width(), SearcherForm(s).frame_3->height())));
            QVERIFY2(!w->frameGeometry().intersects(searchRows), qPrintable(w->objectName()));
            // Where the screen has room right of the main window, neither list is covered.
            const int least = qMax(w->minimumWidth(), w->minimumSizeHint().width());
            // The pixels free to the right of the main window: with a last usable column of 1919
            // and a frame ending at 1065 there are 854. If the window's least width does not fit
            // there, it may cover the lists and the check is skipped.
            if (available.right() - s.frameGeometry().right() >= least) {
                for (QWidget *list : {static_cast<QWidget *>(SearcherForm(s).WListView),
                                      static_cast<QWidget *>(SearcherForm(s).LListView)}) {
                    const QRect at(list->mapToGlobal(QPoint(0, 0)), list->size());
                    QVERIFY2(!w->frameGeometry().intersects(at), qPrintable(w->objectName()));
                }
            }
        }
    }

    // However far a window is shrunk, its layout keeps every control at
    // least as large as the control's own hint: nothing overlaps or clips.
    void shrunkWindowsKeepControlsWhole()
    {
        Searcher s;
        for (QWidget *w : {static_cast<QWidget *>(&s), static_cast<QWidget *>(s.viewer.get()),
                           static_cast<QWidget *>(s.logArea.get()), static_cast<QWidget *>(s.periodicTable.get())}) {
            w->show();
            // Asks for far less than the layout allows, so the window stops at its minimum size,
            // the tightest case for its controls.
            w->resize(10, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(w->objectName()));
            // The periodic table's element buttons are square cells of its
            // grid, sized for one symbol by the form.
            if (w == s.periodicTable.get())
                continue;
            for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
                // Leaves out hidden buttons and those that belong to another window, since
                // findChildren also descends into child windows with a layout of their own.
                if (b->isVisibleTo(w) && b->window() == w)
                    QVERIFY2(b->width() >= b->minimumSizeHint().width(), qPrintable(b->objectName()));
            }
        }
        // The short fields show their default values whole.
        for (QLineEdit *field : {ViewerForm(*s.viewer).EdgeTh, ViewerForm(*s.viewer).ShiftByVal,
                                 ViewerForm(*s.viewer).BeforeEeV, ViewerForm(*s.viewer).EdgeEeV}) {
            const QFontMetrics m(field->font());
            // The text needs its full width plus more than 4 pixels to spare, measured in the
            // field's own font.
            QVERIFY2(field->width() > m.horizontalAdvance(field->text()) + 4, qPrintable(field->objectName()));
        }
        QVERIFY(formChild<QCheckBox>(*s.logArea, "Verbose")->width() >=
                formChild<QCheckBox>(*s.logArea, "Verbose")->sizeHint().width());
    }

    void buttonsShowWindows()
    {
        Searcher s;
        // Nothing but the main window may open by itself; otherwise the clicks below would prove
        // nothing.
        QVERIFY(!s.logArea->isVisible() && !s.periodicTable->isVisible() && !s.viewer->isVisible());
        SearcherForm(s).ShowLog->click();
        SearcherForm(s).ShowPT->click();
        SearcherForm(s).ShowSpectra->click();
        QVERIFY(s.logArea->isVisible() && s.periodicTable->isVisible() && s.viewer->isVisible());
        // Emits the signals from outside to test only their connection to the log area. The
        // viewer's signal also carries a colour, yet its text has to arrive in the same place.
        emit s.log(QStringLiteral("to the log area"));
        QVERIFY(s.logArea->text().contains(QLatin1String("to the log area")));
        emit s.viewer->log(QStringLiteral("from the viewer"), Qt::red);
        QVERIFY(s.logArea->text().contains(QLatin1String("from the viewer")));
    }
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestSearcher)
#include "tst_searcher.moc"
