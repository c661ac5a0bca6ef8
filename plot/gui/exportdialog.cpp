/*
 * Edits a FigureExport through form fields and hands it to the writer on Save. setChoices fills
 * the fields and choices reads them back, with m_unit naming the unit the two sides are currently
 * written in. A change of unit reads the choices in the old unit, converts the size and fills the
 * form again. Save passes through refusal first, then the writer, and either obstacle leaves its
 * reason in the message label with the dialog open.
 */
#include "plot/gui/exportdialog.h"

#include "comLib/numtext.h"
#include "plot/gui/choicerows.h"
#include "plot/gui/numberfield.h"

#include "ui_exportdialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

namespace {

// The rows of UnitBox, ColoursBox and LegendBox, in the form's order.
const FigureExport::Unit kUnits[] = {FigureExport::Unit::Millimetres, FigureExport::Unit::Inches,
                                     FigureExport::Unit::Pixels};
// Palette is row 0 here but row 1 in the chart controls, so pass colours between the two as
// values, not as row numbers.
const ChartSettings::Colours kColours[] = {ChartSettings::Colours::Palette, ChartSettings::Colours::States};
using choicerows::rowOf;
using choicerows::valueAt;

// The millimetre limits divided by 25.4 give about 0.39 to 78.7 inches. Pixels have limits of
// their own, which do not depend on the dpi.
NumberBounds sideBounds(FigureExport::Unit unit)
{
    switch (unit) {
    case FigureExport::Unit::Millimetres:
        break;
    case FigureExport::Unit::Inches:
        return {kExportMinMm / 25.4, kExportMaxMm / 25.4};
    case FigureExport::Unit::Pixels:
        return {1.0, double(maxPicturePixels)};
    }
    return {kExportMinMm, kExportMaxMm};
}

// A side in `unit` as the field shows it: whole pixels, else four digits.
QString sideText(double v, FigureExport::Unit unit)
{
    // Other units are rounded to three decimals: 85 mm is 3.34646 inches and is shown as 3.346.
    return unit == FigureExport::Unit::Pixels ? QString::number(std::lround(v)) : shortestNumber(std::round(v * 1e3) / 1e3);
}

} // namespace

ExportDialog::ExportDialog(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::ExportDialog>())
{
    ui->setupUi(this);
    ui->MessageLabel->setForegroundRole(QPalette::BrightText);
    QPalette p = ui->MessageLabel->palette();
    p.setColor(QPalette::WindowText, QColor(190, 0, 0)); // 6.6:1 on white
    ui->MessageLabel->setPalette(p);
    ui->MessageLabel->setForegroundRole(QPalette::WindowText);

    // The form's fields start empty: the choices below fill them.
    ui->WidthEdit->setText(QStringLiteral("85"));
    ui->HeightEdit->setText(QStringLiteral("60"));
    ui->DpiEdit->setText(QStringLiteral("300"));
    ui->FontEdit->setText(QStringLiteral("8"));
    for (QLineEdit *range : {ui->XFromEdit, ui->XToEdit, ui->YFromEdit, ui->YToEdit})
        range->setText(QStringLiteral("0"));
    m_width = NumberField::attach(ui->WidthEdit, tr("Width"), sideBounds(m_unit), 85.0);
    m_height = NumberField::attach(ui->HeightEdit, tr("Height"), sideBounds(m_unit), 60.0);
    m_dpi = NumberField::attach(ui->DpiEdit, tr("Resolution (dpi)"), {kExportMinDpi, kExportMaxDpi}, 300.0);
    m_font = NumberField::attach(ui->FontEdit, tr("Font size (pt)"), {kExportMinFontPt, kExportMaxFontPt}, 8.0);
    m_xFrom = NumberField::attach(ui->XFromEdit, tr("Energy range, from"));
    m_xTo = NumberField::attach(ui->XToEdit, tr("Energy range, to"));
    m_yFrom = NumberField::attach(ui->YFromEdit, tr("Vertical range, from"));
    m_yTo = NumberField::attach(ui->YToEdit, tr("Vertical range, to"));
    for (NumberField *f : {m_width, m_height, m_dpi, m_font, m_xFrom, m_xTo, m_yFrom, m_yTo})
        connect(f, &NumberField::refused, this, &ExportDialog::say);

    connect(ui->BrowseButton, &QPushButton::clicked, this, &ExportDialog::browse);
    connect(ui->PathEdit, &QLineEdit::textChanged, this, &ExportDialog::showFormat);
    connect(ui->UnitBox, &QComboBox::currentIndexChanged, this, &ExportDialog::unitChanged);
    connect(ui->XExact, &QCheckBox::toggled, this, [this](bool on) {
        m_xExact = on;
        enableFields();
    });
    connect(ui->YExact, &QCheckBox::toggled, this, [this](bool on) {
        m_yExact = on;
        enableFields();
    });
    connect(ui->Buttons, &QDialogButtonBox::accepted, this, &ExportDialog::accept);
    connect(ui->Buttons, &QDialogButtonBox::rejected, this, &ExportDialog::reject);
    setChoices(FigureExport());
    setPath(QStringLiteral("spectra.png"));
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::setChoices(const FigureExport &c)
{
    m_lineWidthPt = c.lineWidthPt;
    m_unit = c.unit;
    {
        // The sides in c are already in c.unit, so unitChanged must not convert them.
        const QSignalBlocker block(ui->UnitBox);
        ui->UnitBox->setCurrentIndex(rowOf(kUnits, c.unit));
    }
    // Text goes in before the bounds: when the inch limits of about 0.39 to 78.7 are applied, the
    // field already reads 3.346 and no longer the 85 of millimetres.
    ui->WidthEdit->setText(sideText(c.size.width(), c.unit));
    ui->HeightEdit->setText(sideText(c.size.height(), c.unit));
    m_width->setBounds(sideBounds(c.unit));
    m_height->setBounds(sideBounds(c.unit));
    m_dpi->setValue(c.dpi);
    m_font->setValue(c.fontPt);
    ui->ColoursBox->setCurrentIndex(rowOf(kColours, c.colours));
    ui->LegendBox->setCurrentIndex(choicerows::legendRow(c.legend, c.legendPlace));
    // The signal is left unblocked on purpose of state: m_xExact and m_yExact are assigned only in
    // the toggled handlers, so blocking it would leave them out of step with the boxes.
    ui->XExact->setChecked(!c.xRange.automatic);
    ui->YExact->setChecked(!c.yRange.automatic);
    // For an automatic range the fields keep their numbers, and setShownRanges can fill them.
    if (!c.xRange.automatic) {
        m_xFrom->setValue(c.xRange.from);
        m_xTo->setValue(c.xRange.to);
    }
    if (!c.yRange.automatic) {
        m_yFrom->setValue(c.yRange.from);
        m_yTo->setValue(c.yRange.to);
    }
    enableFields();
}

FigureExport ExportDialog::choices() const
{
    FigureExport c;
    // Taken from m_unit and not from UnitBox, because during unitChanged the box already shows the
    // new unit while the fields still hold numbers in the old one.
    c.unit = m_unit;
    c.size = QSizeF(m_width->value(), m_height->value());
    c.dpi = m_dpi->value();
    c.fontPt = m_font->value();
    // The form has no field for the line width, so the value last given to setChoices is carried
    // through.
    c.lineWidthPt = m_lineWidthPt;
    c.colours = valueAt(kColours, ui->ColoursBox->currentIndex());
    const int legendRow = ui->LegendBox->currentIndex();
    c.legend = choicerows::legendShownAt(legendRow);
    // With the None row the place falls back to Best; the earlier place is not remembered.
    c.legendPlace = c.legend ? valueAt(choicerows::kLegendPlaces, legendRow) : ChartSettings::LegendPlace::Best;
    if (m_xExact)
        c.xRange = {false, m_xFrom->value(), m_xTo->value()};
    if (m_yExact)
        c.yRange = {false, m_yFrom->value(), m_yTo->value()};
    return c;
}

void ExportDialog::setPath(const QString &path)
{
    ui->PathEdit->setText(path);
    // QLineEdit emits textChanged only when the text differs, so the direct call keeps the format
    // label right when the same path is set again.
    showFormat();
}

QString ExportDialog::path() const
{
    return ui->PathEdit->text().trimmed();
}

// An axis set to exact is skipped, so the numbers the user chose for it are not overwritten by the
// chart's current range.
void ExportDialog::setShownRanges(double xFrom, double xTo, double yFrom, double yTo)
{
    if (!m_xExact) {
        m_xFrom->setValue(xFrom);
        m_xTo->setValue(xTo);
    }
    if (!m_yExact) {
        m_yFrom->setValue(yFrom);
        m_yTo->setValue(yTo);
    }
}

QString ExportDialog::message() const
{
    return ui->MessageLabel->text();
}

QString ExportDialog::refusal() const
{
    // Range fields join the check only when their axis is exact, so a leftover number in a
    // disabled one cannot block Save.
    QList<NumberField *> fields{m_width, m_height, m_dpi, m_font};
    if (m_xExact)
        fields << m_xFrom << m_xTo;
    if (m_yExact)
        fields << m_yFrom << m_yTo;
    for (NumberField *f : fields)
        if (!f->accepted())
            return f->message();
    // Compared only after the fields are accepted, since a refused field still returns its last
    // number. Equal ends, such as 8900 to 8900, are refused too.
    if (m_xExact && m_xFrom->value() >= m_xTo->value())
        return tr("The energy range must run from a lower to a higher energy");
    if (m_yExact && m_yFrom->value() >= m_yTo->value())
        return tr("The vertical range must run from a lower to a higher value");
    if (path().isEmpty())
        return tr("No file named");
    if (chartFormatOf(path()) == ChartFormat::Unknown)
        return tr("\"%1\": the file name must end in .png, .svg or .pdf").arg(QFileInfo(path()).fileName());
    return QString();
}

void ExportDialog::accept()
{
    const QString why = refusal();
    if (!why.isEmpty()) {
        say(why);
        return;
    }
    // With no writer set, the dialog closes without writing and the caller can still read
    // choices() and path().
    if (m_writer) {
        QString error;
        // A bare name such as spectra.png is resolved against the working directory before the
        // writer sees it.
        if (!m_writer(QFileInfo(path()).absoluteFilePath(), choices(), &error)) {
            say(tr("Not written: %1").arg(error));
            return;
        }
    }
    // An empty message() stands for success, so the text of an earlier failed attempt is cleared
    // before closing.
    say(QString());
    QDialog::accept();
}

void ExportDialog::browse()
{
    const QString png = tr("PNG image (*.png)");
    const QString svg = tr("SVG drawing (*.svg)");
    const QString pdf = tr("PDF document (*.pdf)");
    // Preselects the filter of the present path, PNG when its format is unknown; the file dialog
    // then writes the user's selection back into this variable.
    QString filter = chartFormatOf(path()) == ChartFormat::Svg   ? svg
                     : chartFormatOf(path()) == ChartFormat::Pdf ? pdf
                                                                 : png;
    QString chosen = QFileDialog::getSaveFileName(this, tr("Export chart"), path(),
                                                  QStringList{png, svg, pdf}.join(QStringLiteral(";;")), &filter,
                                                  QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty())
        return;
    // The selected filter supplies a missing suffix: "chart" under the SVG filter becomes
    // "chart.svg". A name with a known suffix keeps it, whatever the filter.
    if (chartFormatOf(chosen) == ChartFormat::Unknown)
        chosen += filter == svg ? QStringLiteral(".svg") : filter == pdf ? QStringLiteral(".pdf") : QStringLiteral(".png");
    setPath(chosen);
}

void ExportDialog::unitChanged()
{
    const FigureExport::Unit unit = valueAt(kUnits, ui->UnitBox->currentIndex());
    if (unit == m_unit)
        return;
    // The choices must be read before m_unit changes, or the old numbers would be labelled with
    // the new unit. At 300 dpi, 85 x 60 mm turns into 1004 x 709 pixels in the fields.
    FigureExport was = choices();
    const QSizeF size = figureSizeIn(was, unit);
    m_unit = unit;
    was.unit = unit;
    was.size = size;
    setChoices(was);
}

void ExportDialog::showFormat()
{
    switch (chartFormatOf(path())) {
    case ChartFormat::Png:
        ui->FormatLabel->setText(tr("PNG picture"));
        break;
    case ChartFormat::Svg:
        ui->FormatLabel->setText(tr("SVG drawing"));
        break;
    case ChartFormat::Pdf:
        ui->FormatLabel->setText(tr("PDF document"));
        break;
    case ChartFormat::Unknown:
        ui->FormatLabel->setText(tr("none: the name must end in .png, .svg or .pdf"));
        break;
    }
    // The suffix also decides whether the resolution field is usable, so it is updated with each
    // change of path.
    enableFields();
}

void ExportDialog::enableFields()
{
    // The resolution sizes a PNG's pixels, and pixels given as a size.
    const bool picture = chartFormatOf(path()) == ChartFormat::Png || m_unit == FigureExport::Unit::Pixels;
    // An SVG or PDF sized in millimetres or inches disables the field, yet choices() still passes
    // its number on.
    ui->DpiEdit->setEnabled(picture);
    for (QWidget *w : {static_cast<QWidget *>(ui->XFromEdit), static_cast<QWidget *>(ui->XToEdit)})
        w->setEnabled(m_xExact);
    for (QWidget *w : {static_cast<QWidget *>(ui->YFromEdit), static_cast<QWidget *>(ui->YToEdit)})
        w->setEnabled(m_yExact);
}

void ExportDialog::say(const QString &text)
{
    ui->MessageLabel->setText(text);
}
