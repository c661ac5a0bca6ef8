#include "elements/gui/buttonsctrl.h"

#include "elements/gui/stylecolor.h"

#include <QAbstractButton>

ButtonsCtrl::ButtonsCtrl(QObject *parent) : QObject(parent)
{ }

void ButtonsCtrl::connectButtons()
{
    for (QAbstractButton *b : std::as_const(buttons))
        connect(b, &QAbstractButton::toggled, this, &ButtonsCtrl::statsChanged, Qt::UniqueConnection);
}

void ButtonsCtrl::disconnectButtons()
{
    for (QAbstractButton *b : std::as_const(buttons))
        disconnect(b, &QAbstractButton::toggled, this, &ButtonsCtrl::statsChanged);
}

void ButtonsCtrl::setButtons(const QList<QAbstractButton *> &list)
{
    disconnectButtons();
    buttons = list;
    stats.resize(buttons.size(), false);
    styles.resize(buttons.size());
    connectButtons();
}

QAbstractButton *ButtonsCtrl::button(int i) const
{
    return i >= 0 && i < buttons.size() ? buttons.at(i) : nullptr;
}

void ButtonsCtrl::setStyle(int i, const QString &s)
{
    if (i >= 0 && i < styles.size())
        styles[i] = s;
}

void ButtonsCtrl::setStat(int i, bool on)
{
    if (i < 0 || i >= buttons.size())
        return;
    // A change of the checked state reaches statsChanged while connected.
    buttons.at(i)->setChecked(!on);
    buttons.at(i)->setStyleSheet(on ? styles.at(i) : scaleStyle(styles.at(i), 0.9));
    stats[i] = on;
}

void ButtonsCtrl::setSingleMode(bool single)
{
    // All states are set quietly and reported once at the end; letting each
    // toggle through here would re-enter selectNewB half-way and leave buttons
    // whose look disagrees with their state.
    disconnectButtons();
    singleMode = single;
    for (int i = 0; i < buttons.size(); ++i)
        setStat(i, !single);
    const int middle = int(buttons.size()) / 2;
    if (single && !buttons.isEmpty()) {
        for (int j = 0; j < buttons.size(); ++j)
            setStat(j, j == middle);
    }
    connectButtons();
    if (single) {
        if (!buttons.isEmpty())
            emit selected(middle);
    } else {
        emit newStats(stats);
    }
}

void ButtonsCtrl::selectNewB(int i)
{
    if (i < 0 || i >= buttons.size())
        return;
    disconnectButtons();
    if (singleMode) {
        for (int j = 0; j < buttons.size(); ++j)
            setStat(j, j == i);
        connectButtons();
        emit selected(i);
    } else {
        setStat(i, !stats.at(i));
        connectButtons();
        emit newStats(stats);
    }
}

void ButtonsCtrl::statsChanged(bool)
{
    // A sender that is not one of ours gives -1 here and is ignored.
    selectNewB(int(buttons.indexOf(qobject_cast<QAbstractButton *>(sender()))));
}
