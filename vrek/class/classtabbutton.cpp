#include "vrek/class/classtabbutton.h"

#include "vrek/viewui/focusring.h"

#include <QKeyEvent>

ClassTabButton::ClassTabButton(QWidget *parent)
    : QPushButton(parent)
{
    setCheckable(true);
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    new FocusRing(this);
}

void ClassTabButton::focusInEvent(QFocusEvent *event)
{
    // The base takes the Tab stop from the other tabs of the set; each keeps its own.
    QPushButton::focusInEvent(event);
    if (!parentWidget())
        return;
    for (ClassTabButton *tab : parentWidget()->findChildren<ClassTabButton *>(QString(), Qt::FindDirectChildrenOnly))
        tab->setFocusPolicy(Qt::StrongFocus);
}

void ClassTabButton::keyPressEvent(QKeyEvent *event)
{
    // Outside a dialog a push button leaves Return to its window; a tab opens its page with it, as with Space.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
