// The main window's form widgets by their object names (formChild), as the
// window's tests and benchmarks reach them.
#pragma once

#include "testsupport/formchild.h"

#include "plot/gui/droparea.h"
#include "plot/gui/mcframe.h"
#include "work/gui/worklist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QWidget>

// Looks up the main window's widgets by object name once, while the struct is being constructed,
// and keeps plain pointers to them for tests to use directly. Each pointer's initializer calls
// find, which hands the held window to formChild, so construction also checks the form: a missing
// name, or a widget of another type than the member's, aborts the test. The window must outlive
// this struct, which owns neither it nor the widgets.
struct SearcherForm
{
    explicit SearcherForm(const QWidget &window) : window(window) { }

    // Also serves for a widget without a member here. T must be the widget's class or a base of
    // it, since findChild matches the type as well as the name.
    template<typename T> T *find(const char *name) const { return formChild<T>(window, name); }

    // Must stay declared ahead of the pointers: members are initialized in declaration order, and
    // the find calls below read this reference.
    const QWidget &window;
    McFrame *MainFrame = find<McFrame>("MainFrame");
    QFrame *frame_3 = find<QFrame>("frame_3");
    QFrame *frame_6 = find<QFrame>("frame_6");
    QFrame *frame_8 = find<QFrame>("frame_8");
    QPushButton *Search = find<QPushButton>("Search");
    QLineEdit *QueryElem = find<QLineEdit>("QueryElem");
    QLineEdit *QueryAdditional = find<QLineEdit>("QueryAdditional");
    QPushButton *ShowPT = find<QPushButton>("ShowPT");
    QFrame *AndOrFrame = find<QFrame>("AndOrFrame");
    QRadioButton *AddAnd = find<QRadioButton>("AddAnd");
    QRadioButton *AddOr = find<QRadioButton>("AddOr");
    QSpinBox *MaxDLsAtATime = find<QSpinBox>("MaxDLsAtATime");
    QPushButton *Retry = find<QPushButton>("Retry");
    QPushButton *Stop = find<QPushButton>("Stop");
    QCheckBox *ClearOnNewSearch = find<QCheckBox>("ClearOnNewSearch");
    QPushButton *ClearRemotes = find<QPushButton>("ClearRemotes");
    QLabel *Matchs = find<QLabel>("Matchs");
    QLabel *DownLoaded = find<QLabel>("DownLoaded");
    QPushButton *ClearEShift = find<QPushButton>("ClearEShift");
    QPushButton *ShowLog = find<QPushButton>("ShowLog");
    QPushButton *ShowSpectra = find<QPushButton>("ShowSpectra");
    QPushButton *CopyWorks = find<QPushButton>("CopyWorks");
    WorkListView *WListView = find<WorkListView>("WListView");
    McFrame *SepLine = find<McFrame>("SepLine");
    QScrollArea *DataListScrollArea = find<QScrollArea>("DataListScrollArea");
    DropArea *DataDropArea = find<DropArea>("DataDropArea");
    WorkListView *LListView = find<WorkListView>("LListView");
    QPushButton *ClearLocals = find<QPushButton>("ClearLocals");
    QRadioButton *SelTopRanks = find<QRadioButton>("SelTopRanks");
    QLineEdit *TopRankLimit = find<QLineEdit>("TopRankLimit");
    QRadioButton *SelSimTh = find<QRadioButton>("SelSimTh");
    QComboBox *AlignChoice = find<QComboBox>("AlignChoice");
    QComboBox *SimilarityChoice = find<QComboBox>("SimilarityChoice");
    QPushButton *Compare = find<QPushButton>("Compare");
    QStatusBar *StatusLine = find<QStatusBar>("StatusLine");
    QLabel *label_9 = find<QLabel>("label_9");
};
