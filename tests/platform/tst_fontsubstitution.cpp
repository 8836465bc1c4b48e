// On a desktop that prefers another Chinese font (CTest makes Noto Sans CJK its default), the client still draws
// with the font it was laid out for, at its size: the Windows families it names and its own font.
#include "platform/fonts/fontsubstitution.h"
#include "tests/support/desktopfont.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QLabel>
#include <QtTest>

class TestFontSubstitution : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsFamiliesRenderWithTheCjkFont_data();
    void windowsFamiliesRenderWithTheCjkFont();
    void applicationFontIsTheClientsAtItsSize();
};

void TestFontSubstitution::initTestCase()
{
    const QString wrongFont = DesktopFont::mismatch();
    QVERIFY2(wrongFont.isEmpty(), qPrintable(wrongFont));
    QVERIFY(!DesktopFont::family().isEmpty());
    QVERIFY(DesktopFont::family() != FontSubstitution::substituteFamily());
}

void TestFontSubstitution::windowsFamiliesRenderWithTheCjkFont_data()
{
    QTest::addColumn<QString>("family");
    for (const QString &family : FontSubstitution::substitutedFamilies())
        QTest::newRow(qPrintable(family)) << family;
}

void TestFontSubstitution::windowsFamiliesRenderWithTheCjkFont()
{
    QFETCH(QString, family);
    FontSubstitution::install();
    FontSubstitution::install(); // twice is the same as once
    QCOMPARE(QFont::substitutes(family).size(), 1);
    QCOMPARE(QFontInfo(QFont(family)).family(), FontSubstitution::substituteFamily());
}

void TestFontSubstitution::applicationFontIsTheClientsAtItsSize()
{
    // A desktop whose font is larger than the one the boxes were laid out for (GNOME's 11 points).
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 11));
    QCOMPARE(QFontInfo(QApplication::font()).family(), DesktopFont::family());
    QLabel before;
    FontSubstitution::install();
    QLabel after;
    for (QLabel *label : { &before, &after }) {
        QCOMPARE(QFontInfo(label->font()).family(), FontSubstitution::substituteFamily());
        QCOMPARE(label->font().pointSize(), FontSubstitution::pointSize);
    }
    // A style sheet's font without a family keeps it too.
    after.setStyleSheet("QLabel{font:14px;}");
    after.ensurePolished();
    QCOMPARE(QFontInfo(after.font()).family(), FontSubstitution::substituteFamily());
    QCOMPARE(QFontInfo(after.font()).pixelSize(), 14);
}

QTEST_MAIN(TestFontSubstitution)
#include "tst_fontsubstitution.moc"
