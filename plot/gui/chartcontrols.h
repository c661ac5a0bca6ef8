// The viewer's chart controls: one row of choices (the view of the
// normalised curves, the colours, the legend's place or none, the tick
// numbers) over a ChartLook. The row shows the look and edits it through
// setLook/look; lookChanged says when the user changed it.
#pragma once

#include "plot/chartlook.h"

#include <QWidget>

class QComboBox;

class ChartControls : public QWidget
{
    Q_OBJECT

public:
    explicit ChartControls(QWidget *parent = nullptr);

    ChartLook look() const { return m_look; }
    void setLook(const ChartLook &look);
    // The view choice applies to normalised display only.
    void setNormalised(bool normalised);

signals:
    void lookChanged(const ChartLook &look);

private:
    void takeChoices();
    void showLook();

    ChartLook m_look;
    QComboBox *m_view = nullptr;
    QComboBox *m_colours = nullptr;
    QComboBox *m_legend = nullptr;
    QComboBox *m_ticks = nullptr;
};
