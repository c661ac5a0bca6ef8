// The spectrum window's form widgets by their object names (formChild), as
// the viewer's tests and benchmarks reach them.
#pragma once

#include "testsupport/formchild.h"

#include "plot/gui/dispa.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

// Resolves the spectrum window's widgets at construction and holds them as non-owning pointers.
// The initializers run through find and formChild, so a viewer lacking one of these names, or
// having it on a widget of another type, aborts before the test body uses the form. The pointers
// are not looked up again, so they hold only while the viewer keeps those widgets.
struct ViewerForm
{
    explicit ViewerForm(const QWidget &viewer) : viewer(viewer) { }

    template<typename T> T *find(const char *name) const { return formChild<T>(viewer, name); }

    // Bound before the pointers because it is declared first; moving it below them would make find
    // read an unbound reference.
    const QWidget &viewer;
    QComboBox *Edges = find<QComboBox>("Edges");
    QLineEdit *EdgeEeV = find<QLineEdit>("EdgeEeV");
    QLineEdit *BeforeEeV = find<QLineEdit>("BeforeEeV");
    QLineEdit *AfterEeV = find<QLineEdit>("AfterEeV");
    QCheckBox *XANES = find<QCheckBox>("XANES");
    QCheckBox *ShowOnlyTargetEdge = find<QCheckBox>("ShowOnlyTargetEdge");
    QCheckBox *Normalized = find<QCheckBox>("Normalized");
    QCheckBox *ShiftBy = find<QCheckBox>("ShiftBy");
    QLineEdit *ShiftByVal = find<QLineEdit>("ShiftByVal");
    QPushButton *AlignPeaks = find<QPushButton>("AlignPeaks");
    QLabel *label_7 = find<QLabel>("label_7");
    QLineEdit *EdgeTh = find<QLineEdit>("EdgeTh");
    DispA *ViewA = find<DispA>("ViewA");
    QLabel *label_4 = find<QLabel>("label_4");
    QLineEdit *DispEeV = find<QLineEdit>("DispEeV");
    QLabel *label_5 = find<QLabel>("label_5");
    QLineEdit *DispMutOrig = find<QLineEdit>("DispMutOrig");
    QLabel *label_6 = find<QLabel>("label_6");
    QLineEdit *DispMutNorm = find<QLineEdit>("DispMutNorm");
    QCheckBox *ShowOnlySMSelected = find<QCheckBox>("ShowOnlySMSelected");
    QCheckBox *AutoScale = find<QCheckBox>("AutoScale");
    QPushButton *ResetScale = find<QPushButton>("ResetScale");
    QPushButton *ExportChart = find<QPushButton>("ExportChart");
    QLabel *FitStatus = find<QLabel>("FitStatus");
};
