#ifndef ANOTHERSTARTNOTICE_H
#define ANOTHERSTARTNOTICE_H

#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

// What the running client tells the student who starts it again. The box is the running client's own, over its
// window in front: the window manager keeps a box above the window that owns it (also a class window that covers
// the whole screen, locked by the teacher) and gives it the focus, where a window of the second process stays
// behind such a window.
class AnotherStartNotice : public QObject
{
    Q_OBJECT
public:
    explicit AnotherStartNotice(QObject *parent = nullptr);
    ~AnotherStartNotice() override;

    // What a later start sends the running client over the single-instance channel.
    static QString message();
    static QString title();
    static QString text();
    // The window the box goes over: the modal window the student has before him, else the client's active window,
    // else the stage window given (null: none).
    static QWidget *frontWindow(QWidget *stageWindow);

    // Shows the box over the front window, brought back first when it is minimised; a box still up is brought
    // to the front again.
    void show(QWidget *stageWindow);
    QMessageBox *box() const { return m_box; }

private:
    QPointer<QMessageBox> m_box;
};

#endif // ANOTHERSTARTNOTICE_H
