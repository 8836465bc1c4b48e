#ifndef ELIDEDLABEL_H
#define ELIDEDLABEL_H

#include <QLabel>

// A one-line label of plain text that never widens its row: given less room than its text takes, it draws the text
// cut after a whole character with "…" (its text stays whole, for the tool tip its owner gives it); given enough, the
// text itself.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as drawn in the room the label has now.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRoom() const;
};

#endif // ELIDEDLABEL_H
