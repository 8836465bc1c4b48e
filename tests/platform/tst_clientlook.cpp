// The client's look whatever the desktop's Qt theme (CTest runs it without one, in a KDE Plasma session and in a
// GNOME one): its style, palette, font and icons, put back when the desktop gives its own again; what a student
// relies on (clicks, drags, keys) stays the desktop's.
#include "platform/fonts/fontsubstitution.h"
#include "platform/look/clientlook.h"
#include "tests/support/xvfbtestmain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleHints>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

namespace {
struct Habits
{
    int doubleClick = 0;
    int dragDistance = 0;
    bool singleClick = false;
    int wheelLines = 0;
    int cursorFlash = 0;
    bool operator==(const Habits &other) const
    {
        return doubleClick == other.doubleClick && dragDistance == other.dragDistance
            && singleClick == other.singleClick && wheelLines == other.wheelLines && cursorFlash == other.cursorFlash;
    }
};

Habits desktopHabits()
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    return { hints->mouseDoubleClickInterval(), hints->startDragDistance(), hints->singleClickActivation(),
        hints->wheelScrollLines(), hints->cursorFlashTime() };
}

// Notes whether the look left the client's while the event loop turned: the change a row makes took effect.
class DepartureSeen : public QObject
{
public:
    bool seen = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ApplicationFontChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::StyleChange:
            if (!ClientLook::departures().isEmpty())
                seen = true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

class TestClientLook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lookIsTheClients();
    void desktopHabitsStay();
    void lookComesBack_data();
    void lookComesBack();

private:
    Habits m_habits;
};

void TestClientLook::initTestCase()
{
    qInfo() << "the desktop's style" << QApplication::style()->metaObject()->className() << "font"
            << QApplication::font().toString();
    m_habits = desktopHabits();
    ClientLook::install();
}

void TestClientLook::lookIsTheClients()
{
    QVERIFY2(ClientLook::departures().isEmpty(), qPrintable(ClientLook::departures().join("; ")));
    const auto *style = qobject_cast<QProxyStyle *>(QApplication::style());
    QVERIFY(style);
    QCOMPARE(style->baseStyle()->metaObject()->className(), "QFusionStyle");

    // What a student sees of it in a window: the texts' font and size, the colours, a box's buttons and icons.
    QWidget window;
    auto *label = new QLabel(QStringLiteral("讨论交流"), &window);
    auto *password = new QLineEdit(&window);
    password->setEchoMode(QLineEdit::Password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(label);
    layout->addWidget(password);
    layout->addWidget(buttons);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(QFontInfo(label->font()).family(), QFontInfo(FontSubstitution::applicationFont()).family());
    QCOMPARE(label->font().pointSize(), FontSubstitution::pointSize);
    QMenu menu;
    QCOMPARE(menu.font(), label->font());
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
             QPalette::Button, QPalette::ButtonText, QPalette::Highlight, QPalette::HighlightedText }) {
        QCOMPARE(window.palette().color(role), fusion->standardPalette().color(role));
        QCOMPARE(buttons->button(QDialogButtonBox::Ok)->palette().color(role), fusion->standardPalette().color(role));
    }
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), fusion->standardPalette().color(QPalette::ToolTipBase));
    // "确定" left of "取消".
    QVERIFY(buttons->button(QDialogButtonBox::Ok)->x() < buttons->button(QDialogButtonBox::Cancel)->x());
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), 0x25CF);
    // A box's icon is Qt's own, not one of the desktop's icon theme.
    QVERIFY(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).name().isEmpty());
    QVERIFY(!QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).isNull());
}

void TestClientLook::desktopHabitsStay()
{
    QVERIFY(m_habits == desktopHabits());
}

void TestClientLook::lookComesBack_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("another style") << "style";
    QTest::newRow("another palette") << "palette";
    QTest::newRow("another font") << "font";
    QTest::newRow("another icon theme") << "icons";
    // A KDE desktop gives its look again as its settings change, to every Qt program of the session.
    if (XvfbDisplay::sessionFromEnvironment() == XvfbDisplay::Session::Kde) {
        QTest::newRow("KDE's colours changed") << "kde palette";
        QTest::newRow("KDE's widget style changed") << "kde style";
        QTest::newRow("KDE's fonts changed") << "kde fonts";
    }
}

void TestClientLook::lookComesBack()
{
    QFETCH(QString, change);
    QWidget window;
    auto *label = new QLabel(QStringLiteral("在线学生:4"), &window);
    QMenu menu(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DepartureSeen departure;
    qApp->installEventFilter(&departure);
    if (change == "style") {
        QApplication::setStyle(QStyleFactory::create("Windows"));
    } else if (change == "palette") {
        QApplication::setPalette(QPalette(Qt::darkGray));
    } else if (change == "font") {
        QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 14));
    } else if (change == "icons") {
        QIcon::setThemeName(QStringLiteral("breeze"));
        // Nothing tells the application of it: the next change of the look puts it back with the rest.
        QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 14));
    } else {
        const QStringList parts = change.split(' ');
        QDBusMessage notice = parts.at(1) == "fonts"
            ? QDBusMessage::createSignal("/KDEPlatformTheme", "org.kde.KDEPlatformTheme", "refreshFonts")
            : QDBusMessage::createSignal("/KGlobalSettings", "org.kde.KGlobalSettings", "notifyChange");
        if (parts.at(1) != "fonts")
            notice << (parts.at(1) == "palette" ? 0 : 2) << 0;
        QVERIFY(QDBusConnection::sessionBus().send(notice));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(departure.seen, "the change took effect", 10000);
    QTRY_VERIFY2(ClientLook::departures().isEmpty(), qPrintable(ClientLook::departures().join("; ")));
    qApp->removeEventFilter(&departure);
    QCOMPARE(label->font().pointSize(), FontSubstitution::pointSize);
    QCOMPARE(menu.font(), label->font());
    QVERIFY(qobject_cast<ClientStyle *>(label->style()) || qobject_cast<ClientStyle *>(QApplication::style()));
}

VREK_XVFB_TEST_MAIN(TestClientLook)
#include "tst_clientlook.moc"
