// The Export dialog of a chart: the file (its suffix names the format:
// PNG, SVG or PDF), the figure's size in millimetres, inches or pixels, the
// picture's resolution, the text size, the colours, the legend's place and
// exact axis ranges (FigureExport). Every number is held to the window's
// number rule; Save writes the file through the writer given and closes
// only when it is written, else the dialog says why and stays.
#pragma once

#include "plot/figureexport.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class ExportDialog;
}
class NumberField;

class ExportDialog : public QDialog
{
    Q_OBJECT

public:
    // Writes the figure to the path; false with the reason.
    using Writer = std::function<bool(const QString &path, const FigureExport &choices, QString *error)>;

    explicit ExportDialog(QWidget *parent = nullptr);
    ~ExportDialog() override;

    void setChoices(const FigureExport &choices);
    // The choices as the fields hold them (a refused field keeps its last number).
    FigureExport choices() const;
    void setPath(const QString &path);
    QString path() const;
    // The ranges the chart shows now, proposed for an exact range.
    void setShownRanges(double xFrom, double xTo, double yFrom, double yTo);
    void setWriter(Writer writer) { m_writer = std::move(writer); }
    // Why the last Save wrote nothing; empty when it did.
    QString message() const;

public slots:
    // Checks the fields and writes; closes when the file is written.
    void accept() override;

private:
    void browse();
    void unitChanged();
    void showFormat();
    void enableFields();
    // The first refused field's message, or an empty text.
    QString refusal() const;
    void say(const QString &text);

    std::unique_ptr<Ui::ExportDialog> ui;
    NumberField *m_width = nullptr;
    NumberField *m_height = nullptr;
    NumberField *m_dpi = nullptr;
    NumberField *m_font = nullptr;
    NumberField *m_xFrom = nullptr;
    NumberField *m_xTo = nullptr;
    NumberField *m_yFrom = nullptr;
    NumberField *m_yTo = nullptr;
    FigureExport::Unit m_unit = FigureExport::Unit::Millimetres;
    double m_lineWidthPt = 1.0;
    bool m_xExact = false; // the exact ranges the X and Y boxes choose
    bool m_yExact = false;
    Writer m_writer;
};
