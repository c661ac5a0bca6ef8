// A data member of one line of numbers ("8000.5 8001.5 ..."), `bytes`
// long and ended by a line feed: the long-line case of the hostile-input
// benchmarks and of the hostile demo collection.
#pragma once

#include <QByteArray>

inline QByteArray numbersLine(qsizetype bytes)
{
    QByteArray line;
    line.reserve(bytes + 16);
    for (int i = 0; line.size() < bytes; ++i)
        line += QByteArray::number(8000 + i % 2000) + ".5 ";
    return line + '\n';
}
