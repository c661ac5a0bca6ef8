/*
 * Holds a line edit's text to NumberInputRule and keeps the last number accepted. A change of the
 * text, the bounds or the empty value runs check, which reads the text, stores the verdict,
 * updates the mark and then emits valueChanged or refused. The palette and tooltip found at
 * construction are the base that mark works from, so attach puts them back before it replaces an
 * older field.
 */
#include "plot/gui/numberfield.h"

#include "comLib/numtext.h"

#include <QLineEdit>
#include <QVariant>

namespace {

// A refused field's background: light red, the text keeps its colour
// (black on it is 15:1).
const QColor kRefusedBase(255, 205, 205);

} // namespace

NumberField::NumberField(QLineEdit *edit, const QString &what, const NumberBounds &bounds, double fallback)
    : QObject(edit), m_edit(edit), m_what(what), m_bounds(bounds), m_value(fallback), m_palette(edit->palette()),
      m_toolTip(edit->toolTip())
{
    connect(edit, &QLineEdit::textChanged, this, &NumberField::check);
}

NumberField *NumberField::attach(QLineEdit *edit, const QString &what, const NumberBounds &bounds, double fallback)
{
    if (!edit)
        return nullptr;
    if (NumberField *old = of(edit)) {
        // The edit's own palette and tooltip, not those of a refused text.
        edit->setPalette(old->m_palette);
        edit->setToolTip(old->m_toolTip);
        edit->setProperty(kRefusedProperty, QVariant());
        // Deleted at once: of() would still find the old field, and it would go on checking the
        // text.
        delete old;
    }
    auto *field = new NumberField(edit, what, bounds, fallback);
    // Nobody can be connected yet, so a caller learns this first verdict from accepted() and
    // value(), not from a signal.
    field->check();
    return field;
}

NumberField *NumberField::of(const QLineEdit *edit)
{
    return edit ? edit->findChild<NumberField *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QString NumberField::message() const
{
    if (m_accepted)
        return QString();
    return m_what.isEmpty() ? m_reason : QStringLiteral("%1: %2").arg(m_what, m_reason);
}

void NumberField::setValue(double v)
{
    if (m_edit)
        m_edit->setText(shortestNumber(v)); // checked through textChanged
}

void NumberField::setBounds(const NumberBounds &bounds)
{
    m_bounds = bounds;
    check();
}

void NumberField::setEmptyValue(double value)
{
    m_emptyValue = value;
    check();
}

void NumberField::check()
{
    if (!m_edit)
        return;
    NumberInput in = NumberInputRule::read(m_edit->text(), m_bounds);
    // The empty value replaces the rule's verdict and is not held to the bounds.
    if (m_emptyValue && m_edit->text().trimmed().isEmpty())
        in = NumberInput{true, *m_emptyValue, QString()};
    const bool wasAccepted = m_accepted;
    m_accepted = in.ok;
    m_reason = in.reason;
    mark(!in.ok);
    if (in.ok) {
        // A return from a refused text counts as a change: 5, a refused text, then 5 again emits
        // valueChanged(5) twice.
        const bool changed = in.value != m_value || !wasAccepted;
        m_value = in.value;
        if (changed)
            emit valueChanged(m_value);
    } else {
        emit refused(message());
    }
}

void NumberField::mark(bool refused)
{
    // The field's own tooltip stays, below the reason while it is refused.
    m_edit->setToolTip(refused ? (m_toolTip.isEmpty() ? message() : message() + QLatin1Char('\n') + m_toolTip)
                               : m_toolTip);
    // The tooltip is renewed on each call, as the reason may differ; property and palette change
    // only when the state flips. The first call finds no valid property and so writes both.
    const QVariant was = m_edit->property(kRefusedProperty);
    if (was.isValid() && was.toBool() == refused)
        return;
    m_edit->setProperty(kRefusedProperty, refused);
    QPalette p = m_palette;
    if (refused)
        p.setColor(QPalette::Base, kRefusedBase);
    m_edit->setPalette(p);
}
