// The eliding label in a row narrower than its text: drawn cut after a whole character with an ellipsis, the text
// itself kept whole; in a row wide enough, drawn whole. What it paints is checked, not only the text it chose.
#include "tests/support/desktopfont.h"
#include "tests/support/paintedtext.h"
#include "vrek/viewui/elidedlabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QtTest>

class TestElidedLabel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void inRowsOfEveryWidth_data();
    void inRowsOfEveryWidth();
};

void TestElidedLabel::initTestCase()
{
    const QString wrongFont = DesktopFont::mismatch();
    QVERIFY2(wrongFont.isEmpty(), qPrintable(wrongFont));
}

void TestElidedLabel::inRowsOfEveryWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rowWidth");
    const QString name = QString::fromUtf8("李小明 (我)");
    const QString title = QString::fromUtf8("分数的初步认识第二课时");
    for (int width : { 60, 80, 100, 160, 400 }) {
        QTest::addRow("name in %d", width) << name << width;
        QTest::addRow("title in %d", width) << title << width;
    }
}

void TestElidedLabel::inRowsOfEveryWidth()
{
    QFETCH(QString, text);
    QFETCH(int, rowWidth);
    // A participant's row: the name, a spacer and a button that keeps its size.
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new ElidedLabel(&row);
    label->setMargin(2);
    label->setText(text);
    auto *button = new QPushButton(&row);
    button->setFixedSize(24, 24);
    layout->addWidget(label);
    layout->addStretch();
    layout->addWidget(button);
    row.setFixedWidth(rowWidth);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));

    // The label gives way to the button; its text stays whole for the tool tip and the accessible name.
    QVERIFY(button->geometry().right() < rowWidth);
    QCOMPARE(label->text(), text);
    const QString shown = label->shownText();
    const int room = label->contentsRect().width() - 2 * label->margin();
    QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= room, qPrintable(shown));
    const PaintedText painted = paintedText(label);
    QVERIFY2(painted.painted.isValid() && painted.painted.right() < label->width() * painted.ratio, qPrintable(shown));
    if (label->fontMetrics().horizontalAdvance(text) <= room) {
        QCOMPARE(shown, text);
        QVERIFY2(
            painted.isWhole(), qPrintable(QString("%1 of %2").arg(painted.painted.width()).arg(painted.whole.width())));
        return;
    }
    // Cut after whole characters: what stands before the ellipsis begins the text.
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY2(text.startsWith(shown.chopped(1)), qPrintable(shown));
    QVERIFY(painted.painted.width() < painted.whole.width());
}

QTEST_MAIN(TestElidedLabel)
#include "tst_elidedlabel.moc"
