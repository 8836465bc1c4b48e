/*
 * Shrinks a tool button's font in half-point steps until its size hint fits the button, starting
 * again from the constructor's font each time the text or the button's size changes.
 */
#include "vrek/viewui/menubutton.h"

MenuButton::MenuButton(QWidget *parent)
    : QToolButton(parent)
    , m_font("微软雅黑", 10, QFont::Normal)
{
    setFont(m_font);
    setFixedHeight(60);
    setIconSize(QSize(30, 30));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setStyleSheet("QToolButton{border:0px;color:#555555;background-color:transparent;}"
                  "QToolButton::hover{border-left:2px solid #7fc0ff;background-color:#e0e6f2;}"
                  "QToolButton::pressed{border-left:2px solid #0081ff;background-color:#d6deeb;}"
                  "QToolButton::checked{border-left:2px solid #0081ff;background-color:#d6deeb;}");
}

void MenuButton::setButtonText(const QString &text)
{
    m_text = text;
    setText(text);
    setToolTip(text);
    // The new text is measured at once, not only at the next resize.
    fitText();
}

void MenuButton::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    fitText();
}

void MenuButton::fitText()
{
    constexpr qreal smallestPoints = 6.0;
    const auto fits = [this] {
        const QSize hint = sizeHint();
        return hint.width() <= width() && hint.height() <= height();
    };
    // From the specified size down: a wider button takes the text at that size again.
    QFont font = m_font;
    // Example: from 10 pt the loop tries 9.5, 9 and so on and stops at the first size that fits,
    // or at 6 pt even if the text still does not fit.
    qreal points = m_font.pointSizeF();
    setFont(font);
    while (!fits() && points > smallestPoints) {
        points = qMax(smallestPoints, points - 0.5);
        font.setPointSizeF(points);
        setFont(font);
    }
}
