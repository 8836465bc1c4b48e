#ifndef LOCKCOVER_H
#define LOCKCOVER_H

#include <QColor>
#include <QWidget>

// What the teacher's lock lays over a monitor the locked window does not hold, as a screen locker lays one over every
// monitor: the whole monitor, above other programs' windows as the lock is, plain, and never given the keyboard (the
// question and the roll call over the lock keep it).
class LockCover : public QWidget
{
    Q_OBJECT
public:
    static const QColor color;

    // Shown over the monitor at once.
    explicit LockCover(const QRect &screen);
    QRect screenArea() const { return m_screen; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect m_screen;
};

#endif // LOCKCOVER_H
