/*
 * Two test windows that only count: OtherProgram counts key presses and the activation changes
 * that leave it active, and ManagerMarker counts close requests and ignores each one, so it stays
 * open.
 */
#include "tests/support/otherprogram.h"

#include <QCloseEvent>
#include <QKeyEvent>

OtherProgram::OtherProgram()
{
    setWindowTitle(QStringLiteral("another program"));
    setGeometry(60, 60, 360, 240);
}

void OtherProgram::keyPressEvent(QKeyEvent *event)
{
    ++m_keys;
    event->accept();
}

void OtherProgram::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ++m_activations;
    QWidget::changeEvent(event);
}

ManagerMarker::ManagerMarker()
{
    setWindowTitle(QStringLiteral("marker"));
    setGeometry(0, 0, 40, 40);
}

void ManagerMarker::closeEvent(QCloseEvent *event)
{
    ++m_closes;
    event->ignore();
}
