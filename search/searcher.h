// The main window: search form, work lists, comparison controls and credits;
// it owns the viewer, the log area and the periodic table.
#pragma once

#include "ui_searcher.h"

#include <QButtonGroup>
#include <QColor>
#include <QFrame>
#include <QPixmap>

class LogArea;
class QPainter;
class PeriodicTable;
class Viewer;

class Searcher : public QFrame, public Ui_Searcher
{
    Q_OBJECT

public:
    explicit Searcher(QWidget *parent = nullptr);
    ~Searcher() override;

    LogArea *logArea;
    PeriodicTable *periodicTable;
    Viewer *viewer;
    QPixmap logo;
    bool enableSaveMeta = false;
    bool enableSaveData = false;
    bool enableSaveMute = false;
    QString instanceName;
    QString elemName;
    QString edgeName;
    int downloadCounter = 0;
    int activeDownloads = 0;

    bool sepDragging = false;

public slots:
    void newElementSelectedByPT(int an);
    // Dragging the separator between the two lists resizes the local list.
    void sepLMPressed();
    void sepLMReleased();
    void sepLMEntered();
    void sepLMLeaved();
    void mFMMoved();
    // Paints the logo stretched over the whole main frame.
    void drawLogo(QPainter *p);

signals:
    void finishing();
    void log(const QString &msg, const QColor &c = QColor(Qt::black));
    void vlog(const QString &msg, const QColor &c = QColor(Qt::black));

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QButtonGroup andOrGroup;
    QButtonGroup rankGroup;
};

// True only when `text` converts (base 10) to exactly the integer 1.
bool isEnabledFlag(const QString &text);
