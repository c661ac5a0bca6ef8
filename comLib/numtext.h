// Numbers written for other programs to read back: the shortest decimal
// that reads back as the same double (std::to_chars without a precision).
#pragma once

#include <QString>

// 8976.626, 0.3, -18.9, 1e-07; "nan", "inf" and "-inf" for the others.
QString shortestNumber(double v);
