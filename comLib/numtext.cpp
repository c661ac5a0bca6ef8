/*
 * Spells NaN and the infinities itself and leaves finite values to std::to_chars, which ignores
 * the locale; a failed conversion gives a null string.
 */
#include "comLib/numtext.h"

#include <charconv>
#include <cmath>
#include <system_error>

QString shortestNumber(double v)
{
    if (std::isnan(v))
        return QStringLiteral("nan");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
    if (r.ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer, int(r.ptr - buffer));
}
