// Numbers the user types into the window's fields. One rule for every
// field, whatever the language of the window: a number is written as the
// files and kestix-xafs write it, with a decimal point ("1.5", "-2",
// "8979", "1e-3"), spaces around it ignored. Anything else is refused with
// the reason, never read as 0: a decimal comma ("1,5"), group separators
// ("8,979"), words, an empty field, "nan" or "inf", and numbers outside the
// field's bounds.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

// The bounds of a field, both included; none: any finite number.
struct NumberBounds
{
    std::optional<double> min;
    std::optional<double> max;
    bool whole = false; // a count: no fraction
};

struct NumberInput
{
    bool ok = false;
    double value = 0.0;
    QString reason; // why the text is refused; empty when ok
};

class NumberInputRule
{
    Q_DECLARE_TR_FUNCTIONS(NumberInputRule)

public:
    // The number `text` writes, or why it is none.
    static NumberInput read(const QString &text, const NumberBounds &bounds = {});
};
