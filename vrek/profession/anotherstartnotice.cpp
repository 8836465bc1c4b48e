#include "vrek/profession/anotherstartnotice.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QWidget>

namespace {
// A window the box may belong to: shown, and one the window manager manages (not a tool tip or the like).
bool canOwnBox(const QWidget *window)
{
    return window && window->isVisible() && !window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)
        && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog);
}
} // namespace

AnotherStartNotice::AnotherStartNotice(QObject *parent)
    : QObject(parent)
{ }

AnotherStartNotice::~AnotherStartNotice()
{
    delete m_box;
}

QString AnotherStartNotice::message()
{
    return QStringLiteral("another start");
}

QString AnotherStartNotice::title()
{
    return QStringLiteral("提示");
}

QString AnotherStartNotice::text()
{
    return QStringLiteral("您已运行Vantrel学生端，不能重复运行");
}

QWidget *AnotherStartNotice::frontWindow(QWidget *stageWindow)
{
    for (QWidget *window : { QApplication::activeModalWidget(), QApplication::activeWindow() }) {
        if (window)
            window = window->window();
        if (canOwnBox(window))
            return window;
    }
    return canOwnBox(stageWindow) ? stageWindow->window() : nullptr;
}

void AnotherStartNotice::show(QWidget *stageWindow)
{
    QWidget *front = frontWindow(stageWindow);
    if (m_box && front == m_box)
        front = m_box->parentWidget();
    qInfo() << "the client was started again; the notice goes over:" << (front ? front->windowTitle() : QString());
    if (front && front->isMinimized()) {
        front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
        front->show();
    }
    if (m_box && m_box->parentWidget() != front) {
        // Over a window that is no longer in front it could stay unseen: it comes again over the one that is.
        m_box->close();
        delete m_box;
    }
    if (!m_box) {
        m_box = new QMessageBox(QMessageBox::Information, title(), text(), QMessageBox::Ok, front);
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        if (!front)
            m_box->setWindowFlag(Qt::WindowStaysOnTopHint);
        // Modal to its window only: the student's answer to a question waits, nothing else does.
        m_box->open();
    }
    m_box->raise();
    m_box->activateWindow();
}
