#ifndef FOCUSRING_H
#define FOCUSRING_H

#include <QWidget>

// The mark of the control that has the keyboard, laid over a control that draws itself (a picture, a banner, a word
// on the title bar), where the desktop's style has nothing that shows on it. It is shown while the control has the
// keyboard and its window was last walked with the keyboard (Tab, a shortcut): a click leaves no ring behind, as the
// desktop's own styles do. The ring lies on the control's outermost pixels.
class FocusRing : public QWidget
{
    Q_OBJECT
public:
    enum Look {
        // A dark ring with a white one inside it: it shows on a light picture, a dark one and the blue of a checked
        // tab alike.
        OnAnyPicture,
        // A white line, as white as the bar's words (the control keeps a pixel of room for it at its edge).
        OnDarkBar,
    };

    explicit FocusRing(QWidget *control, Look look = OnAnyPicture);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QWidget *m_control;
    Look m_look;
};

#endif // FOCUSRING_H
