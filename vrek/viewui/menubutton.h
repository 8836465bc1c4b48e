#ifndef MENUBUTTON_H
#define MENUBUTTON_H

#include <QToolButton>

// The tool button of the main menu: icon above its text. Its height is fixed and its width the menu's, while its font
// is in points and grows with the desktop's font resolution: where the text would pass the button (150 % and more),
// the font is made smaller until it fits.
class MenuButton : public QToolButton
{
    Q_OBJECT
public:
    explicit MenuButton(QWidget *parent = nullptr);

    // Text and tool tip are the same string.
    virtual void setButtonText(const QString &text);
    QString buttonText() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitText();

    QString m_text;
    QFont m_font;
};

#endif // MENUBUTTON_H
