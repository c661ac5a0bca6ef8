// The window's number fields: a line edit whose text is held to the one
// number rule (comLib/numberinput.h) as it is typed. Text that is no number
// (or lies outside the field's bounds) is refused: the field is marked
// (its "numberRefused" property true, its background red) and refused()
// says why, for the status line; the last number accepted stays the
// field's value, so nothing is ever read as 0. The mark goes as soon as
// the text is a number again.
#pragma once

#include "comLib/numberinput.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>

#include <optional>

#include <QLineEdit>

class NumberField : public QObject
{
    Q_OBJECT

public:
    // The property that marks a refused field.
    static constexpr const char *kRefusedProperty = "numberRefused";

    // Watches `edit` (it becomes the field's parent); `what` names the field
    // in messages ("Shift (eV)"). The text the edit holds now is checked at
    // once; its value is `fallback` until a number is typed.
    static NumberField *attach(QLineEdit *edit, const QString &what, const NumberBounds &bounds = {},
                               double fallback = 0.0);
    // The field attached to `edit`, or null.
    static NumberField *of(const QLineEdit *edit);

    QLineEdit *edit() const { return m_edit; }
    // The text is a number within bounds.
    bool accepted() const { return m_accepted; }
    // The last number accepted.
    double value() const { return m_value; }
    // Why the text is refused; empty when accepted.
    QString reason() const { return m_reason; }
    // "Shift (eV): "1,5" is not a number: ..."; empty when accepted.
    QString message() const;
    // Writes `v` into the field (shortest form) and accepts it.
    void setValue(double v);
    // Checks the text again (after a program set it with setText).
    void check();
    // Holds the text to other bounds (and checks it).
    void setBounds(const NumberBounds &bounds);
    // An empty field is taken as `value` (a field whose emptiness says
    // "none", such as an edge without a tabulated energy) instead of being
    // refused.
    void setEmptyValue(double value);

signals:
    // The text became a number, or another one.
    void valueChanged(double value);
    // The text was refused; `message` names the field and says why.
    void refused(const QString &message);

private:
    NumberField(QLineEdit *edit, const QString &what, const NumberBounds &bounds, double fallback);
    void mark(bool refused);

    QPointer<QLineEdit> m_edit;
    QString m_what;
    NumberBounds m_bounds;
    std::optional<double> m_emptyValue;
    double m_value = 0.0;
    bool m_accepted = true;
    QString m_reason;
    QPalette m_palette; // the edit's own, restored when the text is a number again
    QString m_toolTip;  // the same
};
