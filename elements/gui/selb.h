// SelB: the checkable element button of the periodic table.
#pragma once

#include <QPushButton>

class QMouseEvent;

class SelB : public QPushButton
{
    Q_OBJECT
public:
    explicit SelB(QWidget *parent = nullptr, const QString &text = QString());

    int no = 0; // carried by the signals; nothing changes it

signals:
    // Mouse moved over the button while it is not checked.
    void pointed(int no);
    // Mouse pressed on the button (after the button's own handling).
    void pressed(int no, QMouseEvent *e);

protected:
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
};
