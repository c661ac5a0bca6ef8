// The spectrum window: a separate top-level window owned by the main window.
#pragma once

#include "ui_viewer.h"

#include <QColor>
#include <QFrame>

class Viewer : public QFrame, public Ui_Viewer
{
    Q_OBJECT

public:
    explicit Viewer(QWidget *parent = nullptr);

signals:
    void log(const QString &msg, const QColor &c = QColor(Qt::black));
    void vlog(const QString &msg, const QColor &c = QColor(Qt::black));
};
