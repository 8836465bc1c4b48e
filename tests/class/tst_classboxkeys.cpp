// The class window's boxes as a person meets them with the keyboard and the desktop: the program as built, started
// against the sandboxed school service, the lesson entered from the course list, keys and clicks through the X server
// (XTEST) under the window manager and the scale CTest chose. A box the student must answer (the answer card until it
// is answered or the lecturer stops the question, the roll call) stays up through the desktop's close and Esc, and is
// answered still, a roll call over the open card with Enter; the leave box answers Esc and Enter as a desktop box does,
// Enter on its harmless "取消"; a lecturer whose class cannot start is told why in the window's tip, as for the controls
// that need a started class. The program is watched through the probe it is started with (tests/support/probe), never
// driven by it.
#include "tests/support/programlesson.h"
#include "tests/support/xvfbtestmain.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

namespace {
using namespace ProbedInput;

constexpr int waitMs = ProgramLesson::waitMs;
constexpr quint32 keyAlt = 0xffe9;
constexpr quint32 keyF4 = 0xffc1;
constexpr quint32 keyEscape = 0xff1b;
constexpr quint32 keyReturn = 0xff0d;
constexpr quint32 keyTab = 0xff09;
const char *const teacher = "901";

XvfbDisplay *display()
{
    return vrekTestDisplay();
}

bool hasManager()
{
    return display()->windowManager() != XvfbDisplay::WindowManager::None;
}

// The tip bar shown in the window, and the text it holds.
ProbedWidget shownTip(const ProbeSnapshot &snapshot, const ProbedWidget &window)
{
    for (const ProbedWidget &tip : snapshot.widgets([&](const ProbedWidget &widget) {
             return widget.isVisible() && widget.className() == "TipWidget" && widget.windowId() == window.windowId();
         }))
        return tip;
    return {};
}

QString tipText(const ProbeSnapshot &snapshot, const ProbedWidget &tip)
{
    for (const ProbedWidget &label :
        snapshot.widgets([](const ProbedWidget &widget) { return widget.isVisible() && widget.name() == "label"; })) {
        if (snapshot.isInside(label, tip))
            return label.text();
    }
    return QString();
}

// The tip's bar as the screen shows it: its own orange, and its white text on it.
bool isTipOrange(QRgb pixel)
{
    return qRed(pixel) >= 230 && qGreen(pixel) >= 110 && qGreen(pixel) <= 150 && qBlue(pixel) <= 60;
}

bool isWhite(QRgb pixel)
{
    return qRed(pixel) >= 235 && qGreen(pixel) >= 235 && qBlue(pixel) >= 235;
}

int countPixels(const QImage &image, bool (*test)(QRgb))
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += test(line[x]) ? 1 : 0;
    }
    return count;
}

} // namespace

class TestClassBoxKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void boxesToAnswerStayUp();
    void rollCallOverTheCard();
    void leaveBoxKeys_data();
    void leaveBoxKeys();
    void lecturerToldWhyTheClassDidNotStart();

private:
    // The student's lesson, or the lecturer's; another of the course list with its window's view.
    bool enterLesson(bool lecturer, const QString &title = QString(), const QString &viewClass = QString())
    {
        return m_lesson->enter(lecturer, title, viewClass);
    }
    ClientProgram *program() const { return m_lesson->program(); }
    ProbedWidget classWindow(ProbeSnapshot *seen = nullptr);
    // A box brought by a line of the classroom (or by the test's own hand when line is empty), come to rest with the
    // keyboard; its window as the probe then sees it, null when it did not come.
    ProbedWidget boxWithKeyboard(const QString &viewClass, const QString &line = QString());
    bool boxGone(const QString &viewClass);
    // The desktop's close asked of the window every way the desktop has (Alt+F4 where a window manager takes it, a
    // task bar's WM_DELETE_WINDOW), each heard by the program before the next; false when one was not heard.
    bool askCloseEveryWay(const ProbedWidget &window);
    // Keys pressed and heard by the program (the box's handling done by the next look).
    bool pressHeard(const QList<quint32> &keys);

    QScopedPointer<ProgramLesson> m_lesson;
};

void TestClassBoxKeys::initTestCase()
{
    QVERIFY(display());
    m_lesson.reset(new ProgramLesson(display()));
    QVERIFY(m_lesson->startService());
}

void TestClassBoxKeys::cleanupTestCase()
{
    m_lesson.reset();
}

void TestClassBoxKeys::cleanup()
{
    m_lesson->cleanup();
    // The sandbox sees the student leave before the next program comes.
    QTest::qWait(0);
}

ProbedWidget TestClassBoxKeys::classWindow(ProbeSnapshot *seen)
{
    const ProbeSnapshot snapshot = program()->snapshot();
    if (seen)
        *seen = snapshot;
    return snapshot.windowHolding(m_lesson->viewClass());
}

ProbedWidget TestClassBoxKeys::boxWithKeyboard(const QString &viewClass, const QString &line)
{
    if (!line.isEmpty())
        m_lesson->sandbox()->classroom()->sendLine(line);
    // At rest where the window manager put it (the same on two looks), and with the keyboard.
    QRect last;
    const auto withKeyboard = [&](const ProbeSnapshot &snapshot) {
        const ProbedWidget box = snapshot.windowHolding(viewClass);
        const QRect now = box.isNull() ? QRect() : display()->clientGeometry(box.windowId());
        const bool still = now.isValid() && now == last;
        last = now;
        return still && hasState(box, "active") && (!hasManager() || display()->activeWindow() == box.windowId());
    };
    const ProbeSnapshot seen = program()->waitFor(withKeyboard, waitMs);
    const ProbedWidget box = seen.windowHolding(viewClass);
    return hasState(box, "active") ? box : ProbedWidget();
}

bool TestClassBoxKeys::boxGone(const QString &viewClass)
{
    const auto gone = [&](const ProbeSnapshot &snapshot) {
        return snapshot.isValid() && snapshot.windowHolding(viewClass).isNull();
    };
    return gone(program()->waitFor(gone, waitMs));
}

bool TestClassBoxKeys::askCloseEveryWay(const ProbedWidget &window)
{
    if (hasManager()) {
        // Alt+F4 goes to the window with the keyboard.
        const qint64 before = lastInput(program()->snapshot());
        if (!display()->pressKeys({ keyAlt, keyF4 }))
            return false;
        const auto heard = [&](const ProbeSnapshot &snapshot) {
            return heardSince(snapshot, before, QEvent::Close, window.windowId());
        };
        if (!heard(program()->waitFor(heard, waitMs)))
            return false;
    }
    const qint64 before = lastInput(program()->snapshot());
    if (!display()->closeWindow(window.windowId()))
        return false;
    const auto heard
        = [&](const ProbeSnapshot &snapshot) { return heardSince(snapshot, before, QEvent::Close, window.windowId()); };
    return heard(program()->waitFor(heard, waitMs));
}

bool TestClassBoxKeys::pressHeard(const QList<quint32> &keys)
{
    const qint64 before = lastInput(program()->snapshot());
    if (!display()->pressKeys(keys))
        return false;
    const auto heard = [&](const ProbeSnapshot &snapshot) { return heardSince(snapshot, before, QEvent::KeyPress); };
    return heard(program()->waitFor(heard, waitMs));
}

void TestClassBoxKeys::boxesToAnswerStayUp()
{
    QVERIFY(enterLesson(false));
    const QString student = m_lesson->sandbox()->account().userId;
    ClassPanelScene *panel = m_lesson->panel();

    // The answer card before the question is answered: the desktop's close and Esc leave it up.
    const QString question
        = QStringLiteral("9\t%1\t0\t[{\"type\":0,\"title\":\"Q\",\"Ace\":\"B\",\"Options\":4}]\tq7\t0").arg(teacher);
    ProbedWidget card = boxWithKeyboard("AnswerCard", question);
    QVERIFY2(!card.isNull(), "the answer card comes with the keyboard");
    QVERIFY(askCloseEveryWay(card));
    QVERIFY(pressHeard({ keyEscape }));
    ProbeSnapshot seen = program()->snapshot();
    QVERIFY2(!seen.windowHolding("AnswerCard").isNull(), "the unanswered card is still up");
    // And it is answered.
    card = seen.windowHolding("AnswerCard");
    QVERIFY(m_lesson->answerCard("B"));
    // Answered, it waits for nothing more from the student: the desktop's close closes it.
    QVERIFY(display()->closeWindow(card.windowId()));
    QVERIFY2(boxGone("AnswerCard"), "the answered card closed by the desktop's close");

    // The next question is the student's to answer again, until the lecturer stops it: the card then has its own
    // close, and the desktop's close is its close.
    card = boxWithKeyboard("AnswerCard", QString(question).replace("q7", "q8"));
    QVERIFY2(!card.isNull(), "the next question comes");
    QVERIFY(askCloseEveryWay(card));
    QVERIFY(!program()->snapshot().windowHolding("AnswerCard").isNull());
    m_lesson->sandbox()->classroom()->sendLine(QStringLiteral("9\t%1\t2").arg(teacher));
    seen = program()->waitFor(
        [](const ProbeSnapshot &snapshot) {
            return !snapshot.named("exitButton", "QPushButton", snapshot.windowHolding("AnswerCard")).isNull();
        },
        waitMs);
    card = seen.windowHolding("AnswerCard");
    QVERIFY2(!seen.named("exitButton", "QPushButton", card).isNull(), "the stopped card has its close");
    QVERIFY(display()->closeWindow(card.windowId()));
    QVERIFY2(boxGone("AnswerCard"), "the stopped card closed by the desktop's close");

    // The roll call: the desktop's close and Esc leave it up, Enter answers it.
    ProbedWidget rollCall = boxWithKeyboard("CallRoll", QStringLiteral("11\t9\t%1@0@r7@60000").arg(teacher));
    QVERIFY2(!rollCall.isNull(), "the roll call comes with the keyboard");
    QVERIFY(askCloseEveryWay(rollCall));
    QVERIFY(pressHeard({ keyEscape }));
    seen = program()->snapshot();
    QVERIFY2(!seen.windowHolding("CallRoll").isNull(), "the roll call is still up");
    QVERIFY(panel->rollCallAnswers().isEmpty());
    // The keyboard is still the roll call's, and its default answer is the sign-in.
    QVERIFY(!boxWithKeyboard("CallRoll").isNull());
    QVERIFY(display()->pressKeys({ keyReturn }));
    QTRY_VERIFY_WITH_TIMEOUT(!panel->rollCallAnswers().isEmpty(), waitMs);
    QCOMPARE(panel->rollCallAnswers().last().split('\t').value(3), QStringLiteral("%1@r7").arg(student));
    QVERIFY(boxGone("CallRoll"));
    QVERIFY(!classWindow().isNull());
}

void TestClassBoxKeys::rollCallOverTheCard()
{
    QVERIFY(enterLesson(false));
    const QString student = m_lesson->sandbox()->account().userId;
    ClassPanelScene *panel = m_lesson->panel();
    const QString question
        = QStringLiteral("9\t%1\t0\t[{\"type\":0,\"title\":\"Q\",\"Ace\":\"B\",\"Options\":4}]\tq9\t0").arg(teacher);
    ProbedWidget card = boxWithKeyboard("AnswerCard", question);
    QVERIFY2(!card.isNull(), "the answer card comes with the keyboard");
    // A roll call over the open card takes the keyboard from it, and Enter on it answers it: the key goes to the roll
    // call, not to the card or the class window it blocks.
    const auto answerByEnter = [&](const QString &over) {
        const int answered = panel->rollCallAnswers().size();
        const QString id = QStringLiteral("r%1").arg(20 + answered);
        const ProbedWidget rollCall
            = boxWithKeyboard("CallRoll", QStringLiteral("11\t9\t%1@0@%2@60000").arg(teacher, id));
        QVERIFY2(!rollCall.isNull(), qPrintable("the roll call comes with the keyboard, over " + over));
        QVERIFY(display()->pressKeys({ keyReturn }));
        QTRY_VERIFY2_WITH_TIMEOUT(panel->rollCallAnswers().size() > answered,
            qPrintable("Enter answered the roll call, over " + over), waitMs);
        QCOMPARE(panel->rollCallAnswers().last().split('\t').value(3), QStringLiteral("%1@%2").arg(student, id));
        QVERIFY(boxGone("CallRoll"));
    };
    answerByEnter("the card waiting for its answer");
    if (QTest::currentTestFailed())
        return;
    ProbeSnapshot seen = program()->snapshot();
    card = seen.windowHolding("AnswerCard");
    QVERIFY2(!card.isNull(), "the card is still up after the roll call");
    QVERIFY(m_lesson->answerCard("B"));
    QVERIFY(!program()->snapshot().windowHolding("AnswerCard").isNull());
    answerByEnter("the answered card");
}

void TestClassBoxKeys::leaveBoxKeys_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("view");
    QTest::newRow("lesson") << QString::fromUtf8("分数的初步认识") << "SchoolClassView";
    QTest::newRow("meeting") << QString::fromUtf8("教研组周会") << "TeacherClassView";
}

void TestClassBoxKeys::leaveBoxKeys()
{
    QFETCH(QString, title);
    QFETCH(QString, view);
    QVERIFY(enterLesson(false, title, view));
    const auto openLeaveBox = [this] {
        ProbeSnapshot seen;
        const ProbedWidget window = classWindow(&seen);
        if (!program()->click(seen.named("exitButton", "QPushButton", window)))
            return ProbedWidget();
        return boxWithKeyboard("LogoutView");
    };
    const auto inTheLesson = [this] {
        const ProbeSnapshot seen = program()->snapshot();
        return !seen.windowHolding(m_lesson->viewClass()).isNull() && seen.windowHolding("ClassManagerView").isNull();
    };

    // Enter: the box opens on its harmless answer, and the student stays.
    ProbedWidget box = openLeaveBox();
    QVERIFY2(!box.isNull(), "the leave box comes with the keyboard");
    ProbeSnapshot seen = program()->snapshot();
    QVERIFY2(seen.withText(QString::fromUtf8("取消"), "QPushButton", box).hasFocus(), "the focus starts on 取消");
    QVERIFY(display()->pressKeys({ keyReturn }));
    QVERIFY2(boxGone("LogoutView"), "Enter answered the box");
    QVERIFY2(inTheLesson(), "Enter is 取消: still in the lesson");

    // Esc closes it as its close does; the student stays. Asked by Alt+F4 this time, where a window manager takes it
    // (without one, nothing hands the keyboard to a box that no click opened).
    if (hasManager()) {
        const auto active
            = [&](const ProbeSnapshot &snapshot) { return hasState(snapshot.windowHolding(m_lesson->viewClass()), "active"); };
        QVERIFY(active(program()->waitFor(active, waitMs)));
        QVERIFY(display()->pressKeys({ keyAlt, keyF4 }));
        box = boxWithKeyboard("LogoutView");
    } else {
        box = openLeaveBox();
    }
    QVERIFY2(!box.isNull(), "the leave box comes with the keyboard again");
    QVERIFY(display()->pressKeys({ keyEscape }));
    QVERIFY2(boxGone("LogoutView"), "Esc closed the box");
    QVERIFY2(inTheLesson(), "Esc: still in the lesson");

    // A deliberate choice leaves: Tab to "确定", Enter.
    box = openLeaveBox();
    QVERIFY(!box.isNull());
    QVERIFY(pressHeard({ keyTab }));
    seen = program()->waitFor(
        [&](const ProbeSnapshot &snapshot) {
            return snapshot.withText(QString::fromUtf8("确定"), "QPushButton", snapshot.windowHolding("LogoutView"))
                .hasFocus();
        },
        waitMs);
    QVERIFY(seen.withText(QString::fromUtf8("确定"), "QPushButton", seen.windowHolding("LogoutView")).hasFocus());
    QVERIFY(display()->pressKeys({ keyReturn }));
    seen = program()->waitFor(
        [](const ProbeSnapshot &snapshot) { return !snapshot.windowHolding("ClassManagerView").isNull(); }, waitMs);
    QVERIFY2(seen.windowHolding(m_lesson->viewClass()).isNull(), "Enter on 确定 left the lesson");
}

void TestClassBoxKeys::lecturerToldWhyTheClassDidNotStart()
{
    QVERIFY(enterLesson(true));
    const auto tipAfter = [this](const QString &buttonName, const QString &className) {
        ProbeSnapshot seen;
        const ProbedWidget window = classWindow(&seen);
        const ProbedWidget button = seen.named(buttonName, className, window);
        if (button.isNull() || !program()->click(button))
            return QString();
        // The tip in the window, its text drawn on its bar where the lecturer sees it.
        QString text;
        program()->waitFor(
            [&](const ProbeSnapshot &snapshot) {
                const ProbedWidget frame = snapshot.windowHolding(m_lesson->viewClass());
                const ProbedWidget tip = shownTip(snapshot, frame);
                if (tip.isNull() || !program()->isPlaced(frame))
                    return false;
                const QImage bar = display()->grab(program()->screenRect(tip));
                text = tipText(snapshot, tip);
                return !text.isEmpty() && countPixels(bar, isTipOrange) > bar.width() * bar.height() / 2
                    && countPixels(bar, isWhite) > 20;
            },
            waitMs);
        return text;
    };
    // Without the WebRTC push library the class cannot start: the button comes back, and the tip says why.
    const QString failed = tipAfter("startOpen", "QPushButton");
    qInfo().noquote() << "the start's tip:" << failed;
    QVERIFY2(!failed.isEmpty(), "a tip with its text on the screen");
    QVERIFY2(failed.startsWith(QString::fromUtf8("上课失败")), qPrintable(failed));
    QVERIFY2(failed.size() > QString::fromUtf8("上课失败").size(), qPrintable("no reason given: " + failed));
    ProbeSnapshot seen = program()->waitFor(
        [](const ProbeSnapshot &snapshot) {
            return snapshot.named("startOpen", "QPushButton").text() == QString::fromUtf8("点击上课");
        },
        waitMs);
    QVERIFY(seen.named("startOpen", "QPushButton").isEnabled());
    // The menu's controls that need the class on say so.
    for (const char *name : { "answerButton", "rollcallButton" }) {
        // The last tip goes first, so that the next one is told apart.
        seen = program()->snapshot();
        const ProbedWidget tip = shownTip(seen, seen.windowHolding(m_lesson->viewClass()));
        if (!tip.isNull()) {
            const QList<ProbedWidget> closes = seen.widgets([&](const ProbedWidget &widget) {
                return widget.isVisible() && widget.name() == "closeButton" && seen.isInside(widget, tip);
            });
            QVERIFY(!closes.isEmpty());
            QVERIFY(program()->click(closes.first()));
            QVERIFY(program()
                        ->waitFor([&](const ProbeSnapshot &snapshot) {
                            return shownTip(snapshot, snapshot.windowHolding(m_lesson->viewClass())).isNull();
                        })
                        .isValid());
        }
        QCOMPARE(tipAfter(QString::fromLatin1(name), "MenuButton"), QString::fromUtf8("请先点击上课"));
    }
}

VREK_XVFB_DESKTOP_TEST_MAIN(TestClassBoxKeys)
#include "tst_classboxkeys.moc"
