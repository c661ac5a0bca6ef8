/*
 * Widens line edits and buttons so that their text is not cut off, using each widget's own font
 * and style for the measure.
 */
#include "plot/gui/fieldwidth.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

int fieldWidthFor(const QLineEdit *field, const QString &sample)
{
    const QFontMetrics metrics(field->font());
    const QMargins margins = field->textMargins();
    // QLineEdit keeps two pixels of horizontal room beside its text, and the
    // cursor takes one more.
    const int text = metrics.horizontalAdvance(sample) + margins.left() + margins.right() + 2 * 2 + 1;
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    // A frameless field reserves no frame width.
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    // The style adds its own frame and padding around the text size, so the result follows the
    // style in use.
    const QSize size =
        field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, metrics.height()), field);
    return size.width();
}

void fitFieldTo(QLineEdit *field, const QString &sample)
{
    const int needed = fieldWidthFor(field, sample);
    // Limits are only ever raised: with 70 needed, limits of 40 and 60 both become 70, while a
    // minimum of 90 stays.
    if (field->minimumWidth() < needed)
        field->setMinimumWidth(needed);
    if (field->maximumWidth() < needed)
        field->setMaximumWidth(needed);
}

void unclipButtons(QWidget *root)
{
    // The search covers nested children, not just direct ones.
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        const int needed = b->minimumSizeHint().width();
        if (b->maximumWidth() < needed)
            b->setMaximumWidth(needed);
    }
}
