#ifndef CLASSTABBUTTON_H
#define CLASSTABBUTTON_H

#include <QPushButton>

// A tab of the course list's left column: checkable and auto-exclusive with its neighbours, drawn by its pictures.
// Tab stops at every tab (Qt keeps only the focused button of an exclusive set in the Tab chain, as for radio
// buttons), Return opens a tab as Space does, and the tab with the keyboard wears the focus ring over its pictures.
class ClassTabButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ClassTabButton(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

#endif // CLASSTABBUTTON_H
