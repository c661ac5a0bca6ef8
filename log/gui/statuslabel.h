// A line of the status bar that never hides what it cannot show: a text
// longer than its room is cut with an ellipsis and shown whole in its
// tooltip (and each message is in the log whole, search/statusline.h).
#pragma once

#include <QLabel>
#include <QString>

class StatusLabel : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLabel(QWidget *parent = nullptr);

    // The whole text; text() is what fits.
    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    // The text does not fit and is cut.
    bool isCut() const { return text() != m_full; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    QString m_full;
};
