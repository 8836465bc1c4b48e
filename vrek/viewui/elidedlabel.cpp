/*
 * Draws a label's text cut off at the right with an ellipsis when the room inside its margin is
 * narrower than the text; otherwise QLabel paints it as usual. shownText and paintEvent both
 * measure textRoom, so the text shownText reports is the text that is drawn.
 */
#include "vrek/viewui/elidedlabel.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for the ellipsis alone; the text takes what its row leaves it.
    const QMargins margins = contentsMargins();
    // Example: an ellipsis 12 px wide, contents margins of 2 and 2 and a margin of 3 let the label
    // shrink to 12 + 4 + 6 = 22 px.
    const int width = fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right() + 2 * margin();
    return QSize(width, QLabel::minimumSizeHint().height());
}

QRect ElidedLabel::textRoom() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString ElidedLabel::shownText() const
{
    const int room = textRoom().width();
    if (fontMetrics().horizontalAdvance(text()) <= room)
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, room);
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    // Text that fits is painted by QLabel, which keeps its own alignment and frame.
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textRoom(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
        isEnabled(), shown, foregroundRole());
}
