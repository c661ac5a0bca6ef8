#include "comLib/numberinput.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Sign, digits with at most one point, an exponent: the C locale's form
// without group separators. QLocale::c() alone would also take "nan",
// "inf" and a group separator in some builds, so the form is checked first.
bool hasNumberForm(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    return form.match(text).hasMatch();
}

QString boundText(double v)
{
    return QString::number(v, 'g', 10);
}

} // namespace

NumberInput NumberInputRule::read(const QString &text, const NumberBounds &bounds)
{
    NumberInput in;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        in.reason = tr("no number given");
        return in;
    }
    if (!hasNumberForm(t)) {
        if (t.contains(QLatin1Char(',')))
            in.reason = tr("\"%1\" is not a number: write decimals with a point, as in 1.5, and no group "
                           "separators")
                            .arg(t);
        else
            in.reason = tr("\"%1\" is not a number").arg(t);
        return in;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) {
        in.reason = tr("\"%1\" is too large a number").arg(t);
        return in;
    }
    if ((bounds.min && v < *bounds.min) || (bounds.max && v > *bounds.max)) {
        if (bounds.min && bounds.max)
            in.reason = tr("%1 is outside %2 to %3").arg(t, boundText(*bounds.min), boundText(*bounds.max));
        else if (bounds.min)
            in.reason = tr("%1 is below %2").arg(t, boundText(*bounds.min));
        else
            in.reason = tr("%1 is above %2").arg(t, boundText(*bounds.max));
        return in;
    }
    if (bounds.whole && v != std::floor(v)) {
        in.reason = tr("%1 is not a whole number").arg(t);
        return in;
    }
    in.ok = true;
    in.value = v;
    return in;
}
