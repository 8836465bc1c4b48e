#ifndef OTHERPROGRAM_H
#define OTHERPROGRAM_H

#include <QWidget>

// Another program on the student's desktop: a plain window of the test process, an X client apart from the client's,
// that counts the keys it is given and the times the desktop activated it.
class OtherProgram : public QWidget
{
public:
    OtherProgram();
    int keys() const { return m_keys; }
    int activations() const { return m_activations; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int m_keys = 0;
    int m_activations = 0;
};

// A small window of the test process that counts the closes the window manager passes on and stays: a request to
// close it, sent after another request, marks when the manager has handled that one.
class ManagerMarker : public QWidget
{
public:
    ManagerMarker();
    int closes() const { return m_closes; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    int m_closes = 0;
};

#endif // OTHERPROGRAM_H
