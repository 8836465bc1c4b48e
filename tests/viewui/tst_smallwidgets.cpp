/*
 * Checks the small view widgets one at a time: the menu button's fixed look and how its text and
 * icon fit when the menu makes it narrow, the combo box's read-only line and its placeholder, the
 * combo box popup opening again on the first click after it closed some other way, and what the
 * integral view shows for a result string. Each test builds its widget, acts on it and reads back
 * its state or size. initTestCase stops the run first when the desktop font check reports a
 * message, since the fitting test reads sizes and point sizes.
 */
#include "tests/support/desktopfont.h"
#include "vrek/viewui/combobox.h"
#include "vrek/viewui/comboboxline.h"
#include "vrek/viewui/integralview.h"
#include "vrek/viewui/menubutton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QtTest>

class TestSmallWidgets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void menuButton();
    void menuButtonTextFits_data();
    void menuButtonTextFits();
    void comboBoxPlaceholder();
    void comboBoxOpensOnFirstPressAfterClosingElsewhere();
    void integral_data();
    void integral();
};

// Fails the whole run and prints the message when the font check returns anything but an empty
// string.
void TestSmallWidgets::initTestCase()
{
    const QString wrongFont = DesktopFont::mismatch();
    QVERIFY2(wrongFont.isEmpty(), qPrintable(wrongFont));
}

void TestSmallWidgets::menuButton()
{
    // The button's height is 60 and its icon 30 by 30 whatever the text, and its tool tip repeats
    // the text that was set.
    MenuButton button;
    button.setButtonText("课程");
    QCOMPARE(button.text(), QString("课程"));
    QCOMPARE(button.toolTip(), QString("课程"));
    QCOMPARE(button.height(), 60);
    QCOMPARE(button.iconSize(), QSize(30, 30));
    QCOMPARE(button.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

void TestSmallWidgets::menuButtonTextFits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    // Each of the two texts runs in each of the three widths, giving six rows.
    for (int width : { 48, 62, 120 }) {
        QTest::addRow("课件 in %d", width) << QStringLiteral("课件") << width;
        QTest::addRow("开始会议 in %d", width) << QStringLiteral("开始会议") << width;
    }
}

// Its text and icon stand whole in the button however narrow the menu makes it, at the specified size where that
// fits.
void TestSmallWidgets::menuButtonTextFits()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QWidget menu;
    MenuButton *button = new MenuButton(&menu);
    QPixmap icon(30, 30);
    icon.fill(Qt::blue);
    button->setIcon(QIcon(icon));
    button->setButtonText(text);
    button->setFixedWidth(width);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // The fixed width overrides the hint, so the size is exactly width by 60; the check after it
    // is on the hint, which has to fit inside that.
    QCOMPARE(button->size(), QSize(width, 60));
    // The hint is what the button asks for with the font it has now; the message gives that point
    // size, to show how far it went down.
    QVERIFY2(button->sizeHint().width() <= width && button->sizeHint().height() <= 60,
        qPrintable(QString("needs %1x%2 at %3 points")
                       .arg(button->sizeHint().width())
                       .arg(button->sizeHint().height())
                       .arg(button->font().pointSizeF())));
    // Given room again, the specified size.
    button->setFixedWidth(200);
    // Retried, because the return to 10 points can wait for the resize to be handled.
    QTRY_COMPARE(button->font().pointSizeF(), 10.0);
}

void TestSmallWidgets::comboBoxPlaceholder()
{
    ComboBox combo;
    QVERIFY(combo.lineEdit()->isReadOnly());
    // The line edit is the read-only ComboBoxLine, so the placeholder set on the combo box has to
    // reach it.
    QVERIFY(qobject_cast<ComboBoxLine *>(combo.lineEdit()));
    combo.setPlaceholderText("请选择摄像头");
    QCOMPARE(combo.lineEdit()->placeholderText(), QString("请选择摄像头"));
}

void TestSmallWidgets::comboBoxOpensOnFirstPressAfterClosingElsewhere()
{
    ComboBox combo;
    combo.addItems({ "麦克风一", "麦克风二" });
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    QLineEdit *line = combo.lineEdit();
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, line->rect().center());
    QTRY_VERIFY(combo.view()->isVisible());
    combo.hidePopup(); // closed elsewhere: a key, a click outside, a choice
    QTRY_VERIFY(!combo.view()->isVisible());
    // With the popup closed by a call and not by the line, the very next click has to open it; a
    // second click is not needed.
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, line->rect().center());
    QTRY_VERIFY(combo.view()->isVisible());
    // Leaves no popup open when the combo box goes out of scope.
    combo.hidePopup();
}

void TestSmallWidgets::integral_data()
{
    QTest::addColumn<QString>("points");
    QTest::addColumn<bool>("pointsShown");
    QTest::addColumn<QString>("pointsText");
    QTest::addColumn<QString>("caption");
    // A positive number shows its points as "+" and the number under the caption 积分; zero and a
    // string that is not a number both hide the points and show the thanks caption.
    QTest::newRow("points") << "5" << true << "+5"
                            << "积分";
    QTest::newRow("zero") << "0" << false << ""
                          << "感谢您的付出!";
    QTest::newRow("not a number") << "abc" << false << ""
                                  << "感谢您的付出!";
}

void TestSmallWidgets::integral()
{
    QFETCH(QString, points);
    QFETCH(bool, pointsShown);
    QFETCH(QString, pointsText);
    QFETCH(QString, caption);
    IntegralView view;
    view.slotIntegralResult(points);
    QCOMPARE(view.isPointsShown(), pointsShown);
    // The points text is compared only when shown, since these rows fix no value for it while it
    // is hidden.
    if (pointsShown)
        QCOMPARE(view.pointsText(), pointsText);
    QCOMPARE(view.captionText(), caption);
}

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
