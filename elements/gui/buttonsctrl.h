// ButtonsCtrl: keeps the on/off state of a list of checkable buttons.
//
// A button that is on is shown raised (not checked) with its style; one that
// is off is shown sunken (checked) with its style darkened to 0.9. In single
// (picker) mode exactly one button is on and `selected` reports it; in multi
// mode any set is on and `newStats` reports the whole state list.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QAbstractButton;

class ButtonsCtrl : public QObject
{
    Q_OBJECT
public:
    explicit ButtonsCtrl(QObject *parent = nullptr);

    // Takes the buttons (not owned), keeps the states of indexes that still
    // exist (new ones off, styles empty) and listens to every button's toggled.
    void setButtons(const QList<QAbstractButton *> &list);
    // Turns button i on or off; out-of-range indexes are ignored.
    void setStat(int i, bool on);
    // Picker mode (true): the middle button (index n / 2) becomes the one on
    // and `selected` is emitted once. Multi mode: every button on, `newStats`.
    void setSingleMode(bool single);

    bool isSingleMode() const { return singleMode; }
    int count() const { return int(buttons.size()); }
    QAbstractButton *button(int i) const;
    bool stat(int i) const { return i >= 0 && i < stats.size() && stats.at(i); }
    const QList<bool> &states() const { return stats; }
    QString style(int i) const { return i >= 0 && i < styles.size() ? styles.at(i) : QString(); }
    // Style of button i when on; does not restyle the button by itself.
    void setStyle(int i, const QString &s);

public slots:
    // What a click on button i does: picker mode makes i the one button on and
    // emits selected(i); multi mode flips i and emits newStats. Out-of-range
    // indexes are ignored.
    void selectNewB(int i);

signals:
    void selected(int i);
    void newStats(QList<bool> &stats);

private slots:
    void statsChanged(bool f);

private:
    void connectButtons();
    void disconnectButtons();

    bool singleMode = true;
    QList<QAbstractButton *> buttons;
    QList<bool> stats;
    QList<QString> styles;
};
