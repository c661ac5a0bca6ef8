/*
 * Keeps the whole text in m_full and cuts the visible text from it again whenever the text or the
 * label's size changes.
 */
#include "log/gui/statuslabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

StatusLabel::StatusLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void StatusLabel::setFullText(const QString &text)
{
    m_full = text;
    fit();
}

QSize StatusLabel::minimumSizeHint() const
{
    // Any width: the text is cut to it.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void StatusLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void StatusLabel::fit()
{
    // indent() is negative by default and then counts as 0: a width of 100 with margin 2 leaves 96
    // pixels.
    const int room = contentsRect().width() - 2 * margin() - 2 * std::max(indent(), 0);
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(room, 0));
    setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
}
