// A window's form widget by its object name, as a window's tests reach it:
// windows keep their forms to themselves, so a test finds a widget the way
// a user does, by what it is. A widget the form no longer has stops the test
// with its name.
#pragma once

#include <QObject>
#include <QString>

#include <cstdio>
#include <cstdlib>

template<typename T> T *formChild(const QObject &window, const char *name)
{
    T *child = window.findChild<T *>(QLatin1String(name));
    if (!child) {
        std::fprintf(stderr, "%s has no %s\n", qPrintable(window.objectName()), name);
        std::abort();
    }
    return child;
}
