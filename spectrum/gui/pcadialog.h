// The principal component analysis of chosen spectra (the M-ticked works)
// and the target transformation of candidate references against it,
// through principalComponents and targetTransform (spectrum/pca.h), the
// functions kestix-xafs pca calls.
//
// The dialog works on copies of the spectra it is given, so the works may
// change while it is open; Analyse runs the analysis again with the range
// and scaling of its fields. Two tables show the outcome: one row per
// component (eigenvalue, its part of the variance and the running sum,
// the indicator function IND and the F-test's p-value), the suggested
// number in bold; and one row per candidate (chi^2 of its projection on
// the chosen number of components, SPOIL and what it says), beside a chart
// of the chosen candidate with its projection.
#pragma once

#include "spectrum/pca.h"

#include "plot/chartpainter.h"
#include "spectrum/lcf.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class PcaDialog;
}

// A spectrum given to the dialog with the name its rows show.
struct PcaInput
{
    QString name;
    XafsSpectrum spectrum;
};

// The components of an analysis, one row each.
class PcaComponentModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ComponentColumn, EigenvalueColumn, VarianceColumn, CumulativeColumn, IndColumn, FTestColumn };
    static constexpr int kColumns = FTestColumn + 1;

    using QAbstractTableModel::QAbstractTableModel;
    void setResult(const PcaResult &result);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    PcaResult m_result;
};

// The candidates of a target transformation, one row each.
class PcaTargetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, ChiSquareColumn, SpoilColumn, VerdictColumn };
    static constexpr int kColumns = VerdictColumn + 1;
    // SPOIL below this: the target can be one of the components; above
    // kSpoilCannot it cannot.
    static constexpr double kSpoilCan = 3.0;
    static constexpr double kSpoilCannot = 6.0;

    using QAbstractTableModel::QAbstractTableModel;
    void setTargets(const QStringList &names, const QList<PcaTarget> &targets, PcaScaling scaling);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // What SPOIL says of a target.
    static QString verdict(double spoil);

private:
    QStringList m_names;
    QList<PcaTarget> m_targets;
    PcaScaling m_scaling = PcaScaling::Plain;
};

// A target on the analysis' grid and its projection on the components,
// drawn by the chart painter as a curve with its fit: the projection over
// it, their difference below.
class PcaTargetChart : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    // Shows `target` (a transformed one, ok) named `name`; an empty name
    // and a target that is not ok clear the chart.
    void setTarget(const QString &name, const QList<double> &energies, const PcaTarget &target);
    bool isEmpty() const { return m_curve.points.isEmpty(); }
    const LcfCurves &curves() const { return m_curves; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    XafsSpectrum m_curve; // the target, as a normalised spectrum
    LcfCurves m_curves;   // data, projection ("fit") and difference
    ChartPainter m_painter;
};

class PcaDialog : public QDialog
{
    Q_OBJECT

public:
    // The most spectra one analysis takes in the window: it runs on the
    // window's thread, and its eigenproblem grows with the cube of their
    // number (150 take some 80 ms, 400 over a second).
    static constexpr int kMaxSpectra = 150;

    explicit PcaDialog(QWidget *parent = nullptr);
    ~PcaDialog() override;

    // The spectra analysed and the candidates tested (copies are kept).
    void setSpectra(const QList<PcaInput> &spectra);
    void setCandidates(const QList<PcaInput> &candidates);
    // The range of the common grid, shown energies (eV).
    void setRange(double fromEv, double toEv);

    // Analyses the spectra with the range and scaling of the fields, then
    // transforms the candidates with the suggested number of components.
    void analyse();
    // Transforms the candidates with the number of components chosen.
    void transformCandidates();

    const PcaResult &result() const { return m_result; }
    const QList<PcaTarget> &targets() const { return m_targets; }
    // What the analysis found, or why there is none (the summary line).
    QString summary() const;
    // The candidate the chart shows, -1 when none (the first usable one
    // after each transformation, then the row chosen in the table).
    int shownTarget() const { return m_shownTarget; }
    void showTarget(int candidate);

signals:
    // One line for the log: the summary of each analysis.
    void message(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    QString skipText(const PcaSkip &skip) const;
    void showSummary(const QString &text);

    std::unique_ptr<Ui::PcaDialog> ui;
    QList<PcaInput> m_spectra;
    QList<PcaInput> m_candidates;
    PcaResult m_result;
    QList<PcaTarget> m_targets;
    QString m_problem; // why the last analysis gave nothing; empty otherwise
    int m_shownTarget = -1;
    PcaComponentModel m_componentModel;
    PcaTargetModel m_targetModel;
};
