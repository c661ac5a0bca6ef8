// The number helpers the sub-commands share (declared in cli/commands.h).
#include "cli/commands.h"

#include <QLocale>

#include <cmath>

QString shortest(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

bool toNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}
