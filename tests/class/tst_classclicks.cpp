// The class windows as a person meets them: the program as built, started against the sandboxed school service,
// signed in, the lesson entered from the course list, and the window's own controls pressed through the X server
// (XTEST) under the window manager CTest chose, or none. What counts is what the person would see (a tab selected,
// a box open, the window maximised) or what goes on the wire (the line the sandbox receives); the program is
// watched through the probe it is started with (tests/support/probe), never driven by it.
#include "sandbox/classpanelscene.h"
#include "sandbox/classroomsandbox.h"
#include "sandbox/filescene.h"
#include "sandbox/screenlockscene.h"
#include "tests/support/programlesson.h"
#include "tests/support/clientprogram.h"
#include "tests/support/xvfbtestmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

namespace {
using namespace ProbedInput;

constexpr int waitMs = 60000;
constexpr quint32 keyAlt = 0xffe9;
constexpr quint32 keyF4 = 0xffc1;
constexpr quint32 keyEscape = 0xff1b;

XvfbDisplay *display()
{
    return vrekTestDisplay();
}

enum Side { Student, Lecturer };

// A lesson of class type 7 (the RTMP panel in an ordinary lesson), which the sandbox's own course list lacks.
ClassroomSandbox::Lesson rtmpLesson()
{
    return { 3191, QString::fromUtf8("直播答疑"), 7, QString::fromUtf8("数学"), "901", QString::fromUtf8("王老师"), 0 };
}

// The texts of the tip bars shown inside the windows.
QStringList shownTips(const ProbeSnapshot &snapshot)
{
    QStringList texts;
    for (const ProbedWidget &tip : snapshot.widgets(
             [](const ProbedWidget &widget) { return widget.isVisible() && widget.className() == "TipWidget"; })) {
        for (const ProbedWidget &label : snapshot.widgets(
                 [](const ProbedWidget &widget) { return widget.isVisible() && widget.className() == "QLabel"; })) {
            if (snapshot.isInside(label, tip))
                texts.append(label.text());
        }
    }
    return texts;
}

// The first frame of a box titled so, shown.
ProbedWidget box(const ProbeSnapshot &snapshot, const QString &title)
{
    return snapshot.windowTitled(title);
}
} // namespace

class TestClassClicks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void everyClickFromTheFirstFrame_data();
    void everyClickFromTheFirstFrame();
    void clicksAfterEachBox();
    void titleBarTapDragAndDoubleClick();
    void closeAskedByTheWindowManager();
    void lockCoversTheScreen();
    void courseListAndPlayerTakeClicks();

private:
    // Starts the program as the side's account, signs in with its button, and enters the lesson by its card's
    // button; false when a step did not come. m_viewClass is then the class window's view.
    bool enterLesson(Side side, const QString &title, const QString &viewClass);
    // The class window's frame as the probe sees it now (null when it is not shown).
    ProbedWidget frame(ProbeSnapshot *seen = nullptr);
    // Waits until the class window is shown where the window manager put it for good: maximised, and its X
    // geometry the same on two looks.
    bool settled(bool maximized = true);
    // The window's first-click target (a tab of the right column, or its equivalent) clicked; true once its
    // effect shows. Each call flips it.
    bool clickTab();
    bool clickTitleButton(const QString &name);
    // The side's main control: the lecturer's "点击上课" or the meeting's start, the student's chat input and send.
    bool useMainButton();
    // Types into the chat's field once it has the keyboard (a click into a window the window manager has yet to
    // activate, sent at once, comes before the keys go there), through the input method's pinyin when given, and
    // presses send once the field shows the text: a desktop's input method hands the keys over a moment later,
    // after a click that comes at once.
    bool sendInChat(const QString &text, const QString &pinyin = QString());
    // The leave box opened by the close button and closed by its "取消".
    bool openAndCancelLeaveBox();
    ClientProgram::Service service() const;
    // A box of the class window brought by a line of the classroom; true once it shows.
    // A box that the test clicks comes to rest first; one that goes by itself (the praise) need not.
    bool boxComes(const QString &line, const std::function<bool(const ProbeSnapshot &)> &shown, bool toRest = true);
    bool boxGoes(const std::function<bool(const ProbeSnapshot &)> &shown);
    // Every shown window of the client where the program has heard it is.
    bool allPlaced(const ProbeSnapshot &snapshot) const;
    // The close the window manager asks for (Alt+F4), or without one a task bar's (WM_DELETE_WINDOW).
    bool askClose();
    bool lockedFullScreen(bool locked);
    // A bare point of the class window's title bar, in the frame's coordinates.
    QRect captionSpot(const ProbeSnapshot &snapshot);
    // The number of the last press, release or key the program took, and whether one of its windows has taken a
    // release of a button since that number.
    static qint64 lastInput(const ProbeSnapshot &snapshot);
    static bool releasedSince(const ProbeSnapshot &snapshot, qint64 since);

    ClassroomSandbox *m_sandbox = nullptr;
    QScopedPointer<ClientProgram> m_program;
    QString m_viewClass;
    Side m_side = Student;
    int m_typed = 0;
};

void TestClassClicks::initTestCase()
{
    QVERIFY(display());
    m_sandbox = new ClassroomSandbox;
    m_sandbox->addLesson(rtmpLesson());
    QVERIFY(m_sandbox->start());
    // Nothing of the classroom's own script: the boxes come when the test sends them.
    constexpr int tenMinutesMs = 10 * 60 * 1000;
    m_sandbox->findChild<ClassPanelScene *>()->setStep(tenMinutesMs);
    ScreenLockScene::Timing late;
    late.firstLockMs = late.secondLockMs = tenMinutesMs;
    m_sandbox->findChild<ScreenLockScene *>()->setTiming(late);
}

void TestClassClicks::cleanupTestCase()
{
    m_program.reset();
    delete m_sandbox;
}

void TestClassClicks::cleanup()
{
    if (m_program && QTest::currentTestFailed()) {
        dump(m_program->snapshot(),
            QString::fromUtf8(QTest::currentTestFunction()) + "-" + QString::fromUtf8(QTest::currentDataTag()));
        qWarning().noquote() << "the program's output:" << m_program->output().right(3000);
        const QString folder = qEnvironmentVariable("TAVI_TEST_DUMP");
        QFile output(folder + "/" + QString::fromUtf8(QTest::currentTestFunction()) + ".log");
        if (!folder.isEmpty() && output.open(QIODevice::WriteOnly))
            output.write(m_program->output().toUtf8());
    }
    m_program.reset();
    // The sandbox sees the student leave before the next program comes.
    QTest::qWait(0);
}

ClientProgram::Service TestClassClicks::service() const
{
    return ProgramLesson::serviceOf(m_sandbox);
}

bool TestClassClicks::enterLesson(Side side, const QString &title, const QString &viewClass)
{
    m_side = side;
    m_viewClass = viewClass;
    m_program.reset(new ClientProgram(display()));
    const ClassroomSandbox::Account account = m_sandbox->accounts().value(side == Lecturer ? 1 : 0);
    m_program->rememberAccount(account.userCode, account.password);
    if (side == Lecturer)
        m_program->setUserType(0);
    if (!m_program->start(service()))
        return false;
    return m_program->enterLesson(title, viewClass, waitMs);
}

ProbedWidget TestClassClicks::frame(ProbeSnapshot *seen)
{
    const ProbeSnapshot snapshot = m_program->snapshot();
    if (seen)
        *seen = snapshot;
    return snapshot.windowHolding(m_viewClass);
}

bool TestClassClicks::settled(bool maximized)
{
    QRect last;
    const ProbeSnapshot seen = m_program->waitFor(
        [&](const ProbeSnapshot &snapshot) {
            const ProbedWidget window = snapshot.windowHolding(m_viewClass);
            if (window.isNull() || hasState(window, "maximized") != maximized)
                return false;
            const QRect now = display()->clientGeometry(window.windowId());
            const bool same = now == last && now.isValid();
            last = now;
            return same;
        },
        waitMs);
    return !seen.windowHolding(m_viewClass).isNull() && last.isValid();
}

bool TestClassClicks::clickTab()
{
    ProbeSnapshot seen;
    const ProbedWidget window = frame(&seen);
    const ProbedWidget tabs = seen.named("userChatWidget", "QTabWidget", window);
    if (!tabs.isNull()) {
        // The school window's right column: the other tab.
        const ProbedWidget bar = seen.named("qt_tabwidget_tabbar", "QTabBar", window);
        const int other = tabs.current() == 1 ? 0 : 1;
        const QRect tab = bar.tabs().value(other).second;
        if (!display()->clickAt(m_program->screenPoint(window, QRect(tab.center(), QSize(1, 1)))))
            return false;
        return m_program
                   ->waitFor(
                       [&](const ProbeSnapshot &snapshot) {
                           return snapshot.named("userChatWidget", "QTabWidget").current() == other;
                       },
                       waitMs)
                   .named("userChatWidget", "QTabWidget")
                   .current()
            == other;
    }
    // The meeting window has no tabs: the menu bar's pages where this side turns them, else the chat's own
    // "清屏", which empties its list.
    const ProbedWidget painter = seen.named("painterButton", "MenuButton", window);
    const ProbedWidget course = seen.named("courseButton", "MenuButton", window);
    if (!painter.isNull() && painter.isEnabled()) {
        const ProbedWidget target = painter.isChecked() ? course : painter;
        if (!m_program->click(target))
            return false;
        return m_program
            ->waitFor([&](const ProbeSnapshot &snapshot) { return snapshot.named(target.name()).isChecked(); }, waitMs)
            .named(target.name())
            .isChecked();
    }
    const auto rows = [](const ProbeSnapshot &snapshot) {
        QStringList ids;
        for (const ProbedWidget &row : snapshot.widgets([](const ProbedWidget &widget) {
                 return widget.isVisible() && widget.className() == "ChatItemWidget";
             }))
            ids.append(row.id());
        return ids;
    };
    if (rows(seen).isEmpty()) {
        // Something to clear first: a line of the chat's own.
        if (!m_program->click(seen.named("chatTextEdit")) || !sendInChat(QStringLiteral("hello")))
            return false;
        seen = m_program->waitFor([&](const ProbeSnapshot &snapshot) { return !rows(snapshot).isEmpty(); }, waitMs);
        if (rows(seen).isEmpty())
            return false;
    }
    // The rows shown at the click go; a line the class sends after it may come.
    const QStringList cleared = rows(seen);
    if (!m_program->click(seen.withText(QString::fromUtf8("清屏"), "QPushButton")))
        return false;
    const auto gone = [&](const ProbeSnapshot &snapshot) {
        for (const QString &id : rows(snapshot)) {
            if (cleared.contains(id))
                return false;
        }
        return snapshot.isValid();
    };
    return gone(m_program->waitFor(gone, waitMs));
}

bool TestClassClicks::clickTitleButton(const QString &name)
{
    ProbeSnapshot seen;
    const ProbedWidget window = frame(&seen);
    return m_program->click(seen.named(name, "QPushButton", window));
}

bool TestClassClicks::useMainButton()
{
    ProbeSnapshot seen;
    const ProbedWidget window = frame(&seen);
    const int before = m_sandbox->classroom()->lines().size();
    const auto sentSince = [&](const QString &part) {
        return QTest::qWaitFor(
            [&] {
                const QStringList lines = m_sandbox->classroom()->lines().mid(before);
                for (const QString &line : lines) {
                    if (line.contains(part))
                        return true;
                }
                return false;
            },
            waitMs);
    };
    if (m_side == Lecturer) {
        const ProbedWidget start = seen.named("startOpen", "QPushButton", window);
        const ProbedWidget meeting = seen.named("startButton", "MenuButton", window);
        const ProbedWidget button = start.isNull() ? meeting : start;
        const QString text = button.text();
        const QStringList tipsBefore = shownTips(seen);
        if (!m_program->click(button))
            return false;
        // The button starts the class (or the meeting) and says so itself; where the push cannot start (no
        // WebRTC library here) the window's tip says why.
        const auto answered = [&](const ProbeSnapshot &snapshot) {
            if (snapshot.named(button.name()).text() != text)
                return true;
            for (const QString &tip : shownTips(snapshot)) {
                if (!tipsBefore.contains(tip))
                    return true;
            }
            return false;
        };
        const ProbeSnapshot after = m_program->waitFor(answered, waitMs);
        if (!answered(after))
            return false;
        // The pad's pairing box.
        if (!m_program->click(after.named("padConnectBtn")))
            return false;
        const QString pairing = QString::fromUtf8("Tessli识别码");
        const ProbeSnapshot shown
            = m_program->waitForPlaced([&](const ProbeSnapshot &snapshot) { return box(snapshot, pairing); }, waitMs);
        const ProbedWidget qr = box(shown, pairing);
        if (qr.isNull() || !m_program->click(shown.named("exitButton", "QPushButton", qr)))
            return false;
        return box(
            m_program->waitFor([&](const ProbeSnapshot &snapshot) { return box(snapshot, pairing).isNull(); }, waitMs),
            pairing)
            .isNull();
    }
    // The student writes in the chat: the tab first where the chat has one.
    const ProbedWidget tabs = seen.named("userChatWidget", "QTabWidget", window);
    if (!tabs.isNull() && tabs.current() != 1) {
        if (!clickTab())
            return false;
        seen = m_program->snapshot();
    }
    if (!m_program->click(seen.named("chatTextEdit")))
        return false;
    // On a Chinese desktop the student types through its input method.
    const bool chinese = display()->session() == XvfbDisplay::Session::Kde;
    const QString text = chinese ? QString::fromUtf8("你好") : QStringLiteral("hello%1").arg(++m_typed);
    if (!sendInChat(text, chinese ? QStringLiteral("nihao") : QString()))
        return false;
    // Chat texts travel base64url-encoded.
    return sentSince(
        QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::KeepTrailingEquals)));
}

bool TestClassClicks::sendInChat(const QString &text, const QString &pinyin)
{
    // A session's input method (fcitx5) takes the keys once it holds the focused window's input context, which it
    // makes a moment after the window; its pinyin is switched on and off with Ctrl+Space.
    const QList<quint32> ctrlSpace { 0xffe3, 0x20 };
    const bool ready
        = m_program
              ->waitFor([](const ProbeSnapshot &snapshot) { return snapshot.named("chatTextEdit").hasFocus(); }, waitMs)
              .named("chatTextEdit")
              .hasFocus()
        && (display()->session() != XvfbDisplay::Session::Kde
            || turnUntil([&] { return display()->inputMethodFocusedIn("TaviStudent"); }, waitMs));
    const bool typed = ready
        && (pinyin.isEmpty() ? display()->typeText(text)
                             : display()->pressKeys(ctrlSpace) && display()->typeText(pinyin + ' ')
                    && display()->pressKeys(ctrlSpace));
    const auto shown = [&](const ProbeSnapshot &snapshot) { return snapshot.named("chatTextEdit").text() == text; };
    const ProbeSnapshot written = m_program->waitFor(shown, waitMs);
    if (!typed || !shown(written)) {
        qWarning() << "typed" << text << "the chat shows" << written.named("chatTextEdit").text();
        return false;
    }
    return m_program->click(written.named("sendButton"));
}

bool TestClassClicks::openAndCancelLeaveBox()
{
    if (!clickTitleButton("exitButton"))
        return false;
    const ProbeSnapshot shown = m_program->waitForPlaced(
        [](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("LogoutView"); }, waitMs);
    const ProbedWidget leave = shown.windowHolding("LogoutView");
    if (leave.isNull() || !m_program->click(shown.withText(QString::fromUtf8("取消"), "QPushButton", leave)))
        return false;
    return m_program
        ->waitFor([](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("LogoutView").isNull(); }, waitMs)
        .windowHolding("LogoutView")
        .isNull();
}

void TestClassClicks::everyClickFromTheFirstFrame_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("view");
    const QString school = "SchoolClassView";
    const QString teacher = "TeacherClassView";
    QTest::newRow("student, WebRTC lesson") << int(Student) << QString::fromUtf8("分数的初步认识") << school;
    QTest::newRow("student, RTMP lesson") << int(Student) << rtmpLesson().title << school;
    QTest::newRow("student, class type 6") << int(Student) << QString::fromUtf8("科学实验观察") << school;
    QTest::newRow("student, meeting") << int(Student) << QString::fromUtf8("教研组周会") << teacher;
    QTest::newRow("lecturer, lesson") << int(Lecturer) << QString::fromUtf8("分数的初步认识") << school;
    QTest::newRow("lecturer, meeting") << int(Lecturer) << QString::fromUtf8("教研组周会") << teacher;
}

void TestClassClicks::everyClickFromTheFirstFrame()
{
    QFETCH(int, side);
    QFETCH(QString, title);
    QFETCH(QString, view);
    QVERIFY(enterLesson(Side(side), title, view));
    QVERIFY(settled());
    // One click each, at once: a click the window drops is not tried again.
    QElapsedTimer sinceFirstFrame;
    sinceFirstFrame.start();
    QVERIFY2(clickTab(), "the first click on the window's tab");
    qInfo() << "the tab's first click took effect" << sinceFirstFrame.elapsed() << "ms after the first frame";
    QVERIFY(clickTitleButton("maxButton"));
    QVERIFY2(settled(false), "restored by the title bar's button");
    QVERIFY(clickTitleButton("maxButton"));
    QVERIFY2(settled(true), "maximised again by it");
    QVERIFY2(useMainButton(), "the side's main control");
    QVERIFY2(openAndCancelLeaveBox(), "the leave box from the close button");
    QVERIFY2(clickTab(), "the tab once the leave box has gone");
    // Every widget is drawn in its top-level's own window: a native window inside the class window is one that
    // Qt's modality can leave blocked.
    const ProbeSnapshot last = m_program->snapshot();
    QVERIFY2(last.childWindows().isEmpty(), QJsonDocument(last.childWindows()).toJson().constData());
}

bool TestClassClicks::allPlaced(const ProbeSnapshot &snapshot) const
{
    for (const ProbedWidget &window : snapshot.shownWindows()) {
        // The notice at the desktop's corner slides in and out by itself.
        if (window.className() != "PopUp" && !m_program->isPlaced(window))
            return false;
    }
    return true;
}

bool TestClassClicks::boxComes(
    const QString &line, const std::function<bool(const ProbeSnapshot &)> &shown, bool toRest)
{
    m_sandbox->classroom()->sendLine(line);
    if (!toRest)
        return shown(m_program->waitFor(shown, waitMs));
    return shown(m_program->waitFor(
        [&](const ProbeSnapshot &snapshot) { return shown(snapshot) && allPlaced(snapshot); }, waitMs));
}

bool TestClassClicks::boxGoes(const std::function<bool(const ProbeSnapshot &)> &shown)
{
    const auto gone = [&](const ProbeSnapshot &snapshot) { return snapshot.isValid() && !shown(snapshot); };
    return gone(m_program->waitFor(gone, waitMs));
}

bool TestClassClicks::askClose()
{
    if (display()->windowManager() == XvfbDisplay::WindowManager::None) {
        return display()->closeWindow(frame().windowId());
    }
    // Alt+F4 goes to the window with the keyboard: the class window, come to rest.
    const ProbeSnapshot seen = m_program->waitFor(
        [&](const ProbeSnapshot &snapshot) {
            const ProbedWidget window = snapshot.windowHolding(m_viewClass);
            return m_program->isPlaced(window) && hasState(window, "active");
        },
        waitMs);
    if (!hasState(seen.windowHolding(m_viewClass), "active"))
        return false;
    return display()->pressKeys({ keyAlt, keyF4 });
}

bool TestClassClicks::lockedFullScreen(bool locked)
{
    // Locked: the whole screen; unlocked: out of the full-screen state and placed where the program has it.
    const auto reached = [&](const ProbeSnapshot &snapshot) {
        const ProbedWidget window = snapshot.windowHolding(m_viewClass);
        if (window.isNull() || hasState(window, "fullscreen") != locked || !m_program->isPlaced(window))
            return false;
        return !locked || display()->clientGeometry(window.windowId()) == QRect(QPoint(0, 0), display()->screenSize());
    };
    return reached(m_program->waitFor(reached, waitMs));
}

qint64 TestClassClicks::lastInput(const ProbeSnapshot &snapshot)
{
    const QJsonArray input = snapshot.data().value("input").toArray();
    return input.isEmpty() ? 0 : qint64(input.last().toObject().value("seq").toDouble());
}

bool TestClassClicks::releasedSince(const ProbeSnapshot &snapshot, qint64 since)
{
    for (const QJsonValue &entry : snapshot.data().value("input").toArray()) {
        const QJsonObject object = entry.toObject();
        if (qint64(object.value("seq").toDouble()) > since && object.value("window").toBool()
            && object.value("type").toInt() == int(QEvent::MouseButtonRelease))
            return true;
    }
    return false;
}

QRect TestClassClicks::captionSpot(const ProbeSnapshot &snapshot)
{
    const ProbedWidget window = snapshot.windowHolding(m_viewClass);
    const ProbedWidget bar = snapshot.named("titleWidget", "TitleBarWidget", window);
    // Between the lesson's name and the title bar's buttons, over no child of the bar.
    const QRect rect = bar.rect();
    return QRect(QPoint(rect.x() + rect.width() * 3 / 5, rect.center().y()), QSize(1, 1));
}

void TestClassClicks::clicksAfterEachBox()
{
    QVERIFY(enterLesson(Student, QString::fromUtf8("分数的初步认识"), "SchoolClassView"));
    QVERIFY(settled());
    const QString teacher = "901";
    const QString student = m_sandbox->account().userId;

    // The answer card: answered by its buttons, closed by the teacher.
    const auto card = [](const ProbeSnapshot &snapshot) { return !snapshot.windowHolding("AnswerCard").isNull(); };
    const QString question
        = QStringLiteral("9\t%1\t0\t[{\"type\":0,\"title\":\"Q\",\"Ace\":\"B\",\"Options\":4}]\tq9\t0").arg(teacher);
    QVERIFY(boxComes(question, card));
    ProbeSnapshot seen = m_program->snapshot();
    const ProbedWidget cardWindow = seen.windowHolding("AnswerCard");
    QVERIFY(m_program->click(seen.withText("B", "QPushButton", cardWindow)));
    seen = m_program->waitFor(
        [&](const ProbeSnapshot &snapshot) { return snapshot.withText("B", "QPushButton").isChecked(); }, waitMs);
    QVERIFY(m_program->click(seen.named("button_submit", "QPushButton")));
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const QString &line : m_sandbox->classroom()->lines()) {
                // The student's answer: "9", ..., the letters chosen, ...
                if (line.startsWith("9\t") && line.split('\t').value(3) == "B")
                    return true;
            }
            return false;
        },
        waitMs));
    m_sandbox->classroom()->sendLine(QStringLiteral("11\t8\t%1").arg(teacher));
    QVERIFY(boxGoes(card));
    QVERIFY2(clickTab(), "after the answer card");

    // The roll call, answered by its button.
    const auto rollCall = [](const ProbeSnapshot &snapshot) { return !snapshot.windowHolding("CallRoll").isNull(); };
    QVERIFY(boxComes(QStringLiteral("11\t9\t%1@0@r9@15000").arg(teacher), rollCall));
    seen = m_program->snapshot();
    QVERIFY(m_program->click(seen.named("callRollResButton")));
    QVERIFY(boxGoes(rollCall));
    QVERIFY2(clickTab(), "after the roll call");

    // The praise, which goes by itself.
    const auto praise = [](const ProbeSnapshot &snapshot) { return !snapshot.windowHolding("PraiseView").isNull(); };
    QVERIFY(boxComes(QStringLiteral("11\t4\t%1@1@1").arg(student), praise, false));
    QVERIFY(boxGoes(praise));
    QVERIFY2(clickTab(), "after the praise");

    // The screen lock, with its notice, and back.
    m_sandbox->classroom()->sendLine(ScreenLockScene::lockLine(true));
    QVERIFY(lockedFullScreen(true));
    QVERIFY2(clickTab(), "during the lock");
    m_sandbox->classroom()->sendLine(ScreenLockScene::lockLine(false));
    QVERIFY(lockedFullScreen(false));
    QVERIFY(settled());
    QVERIFY2(clickTab(), "after the lock");

    // The file dialog of the chat's picture, given up with Escape.
    seen = m_program->snapshot();
    if (seen.named("userChatWidget", "QTabWidget").current() != 1)
        QVERIFY(clickTab());
    seen = m_program->snapshot();
    const auto dialog = [](const ProbeSnapshot &snapshot) { return !snapshot.windowHolding("QFileDialog").isNull(); };
    QVERIFY(m_program->click(seen.named("pictureButton")));
    // Escape once the dialog has come to rest with the keyboard, as the student sees it.
    QVERIFY(dialog(m_program->waitFor(
        [&](const ProbeSnapshot &snapshot) {
            const ProbedWidget window = snapshot.windowHolding("QFileDialog");
            return m_program->isPlaced(window) && hasState(window, "active");
        },
        waitMs)));
    QVERIFY(display()->pressKeys({ keyEscape }));
    QVERIFY(boxGoes(dialog));
    QVERIFY2(clickTab(), "after the file dialog");

    // The connection lost: the reconnect view comes and goes by itself.
    const auto enabled = [this](const ProbeSnapshot &snapshot) {
        const ProbedWidget view = snapshot.named(m_viewClass, m_viewClass);
        return !view.isNull() && view.isEnabled();
    };
    m_sandbox->classroom()->drop();
    QVERIFY(!enabled(m_program->waitFor([&](const ProbeSnapshot &snapshot) { return !enabled(snapshot); }, waitMs)));
    QVERIFY(enabled(m_program->waitFor(enabled, waitMs)));
    QVERIFY(settled());
    QVERIFY2(clickTab(), "after the connection came back");
    QVERIFY2(openAndCancelLeaveBox(), "the leave box after all the others");
}

void TestClassClicks::titleBarTapDragAndDoubleClick()
{
    QVERIFY(enterLesson(Student, QString::fromUtf8("分数的初步认识"), "SchoolClassView"));
    QVERIFY(settled());
    ProbeSnapshot seen;
    ProbedWidget window = frame(&seen);
    const QRect maximized = display()->clientGeometry(window.windowId());

    // A tap leaves the maximised window as it is, and the pointer goes on alone.
    const QPoint spot = m_program->screenPoint(window, captionSpot(seen));
    const qint64 before = lastInput(seen);
    QVERIFY(display()->clickAt(spot));
    // A hand moves on once it has let go: events sent faster than any hand would can reach the window in another
    // order while the manager holds the pointer for a moment after a press.
    QVERIFY(releasedSince(
        m_program->waitFor([&](const ProbeSnapshot &snapshot) { return releasedSince(snapshot, before); }, waitMs),
        before));
    QVERIFY(display()->movePointerTo(spot + QPoint(-200, 300)));
    // The tab's click went the same way after the tap: once its effect shows, the tap was heard.
    QVERIFY(clickTab());
    QCOMPARE(display()->clientGeometry(window.windowId()), maximized);
    QVERIFY(hasState(frame(), "maximized"));

    // A double click restores it, another maximises it again.
    QVERIFY(display()->doubleClickAt(m_program->screenPoint(window, captionSpot(m_program->snapshot()))));
    QVERIFY2(settled(false), "restored by a double click");
    seen = m_program->snapshot();
    window = frame(&seen);
    const QRect restored = display()->clientGeometry(window.windowId());
    QVERIFY(restored.width() < maximized.width());

    // A drag moves it with the point grabbed under the pointer, to the middle of the room the panels leave (away
    // from the edges a manager snaps windows to).
    const QPoint grabbed = m_program->screenPoint(window, captionSpot(seen));
    const QRect area = display()->workArea();
    const QPoint target(
        area.left() + (area.width() - restored.width()) / 3, area.top() + (area.height() - restored.height()) / 2);
    const QPoint delta = target - restored.topLeft();
    QVERIFY(display()->movePointerTo(grabbed));
    QVERIFY(display()->pressButton());
    for (int step = 1; step <= 10; ++step) {
        QVERIFY(display()->movePointerTo(grabbed + delta * step / 10));
        QTest::qWait(20);
    }
    QVERIFY(display()->releaseButton());
    QTRY_COMPARE_WITH_TIMEOUT(
        display()->clientGeometry(window.windowId()).topLeft(), restored.topLeft() + delta, waitMs);
    // The window is there with the pointer's last move, before a busy manager has heard the release: till then it
    // holds the pointer, and a double click would go to it. A hand clicks again once the move is over.
    QTRY_VERIFY2_WITH_TIMEOUT(!display()->pointerHeld(), "the manager lets go of the pointer", waitMs);

    seen = m_program->snapshot();
    QVERIFY(display()->doubleClickAt(m_program->screenPoint(frame(), captionSpot(seen))));
    QVERIFY2(settled(true), "maximised by a double click");
}

void TestClassClicks::closeAskedByTheWindowManager()
{
    QVERIFY(enterLesson(Student, QString::fromUtf8("分数的初步认识"), "SchoolClassView"));
    QVERIFY(settled());
    const auto leaveBox = [](const ProbeSnapshot &snapshot) { return !snapshot.windowHolding("LogoutView").isNull(); };
    // Asked to close, the window asks the student first.
    QVERIFY(askClose());
    ProbeSnapshot seen = m_program->waitForPlaced(
        [](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("LogoutView"); }, waitMs);
    QVERIFY2(leaveBox(seen), "the leave box comes");
    QVERIFY(!frame().isNull());
    QVERIFY(
        m_program->click(seen.withText(QString::fromUtf8("取消"), "QPushButton", seen.windowHolding("LogoutView"))));
    QVERIFY(boxGoes(leaveBox));

    // During the lock the student cannot leave: the close is refused, as the title bar's buttons are.
    m_sandbox->classroom()->sendLine(ScreenLockScene::lockLine(true));
    QVERIFY(lockedFullScreen(true));
    QVERIFY(askClose());
    // The tab's click went the same way after the close: once its effect shows, the close was heard.
    QVERIFY(clickTab());
    seen = m_program->snapshot();
    QVERIFY2(!leaveBox(seen), "no leave box during the lock");
    QVERIFY(!frame().isNull());
    QVERIFY(hasState(frame(), "fullscreen"));
    m_sandbox->classroom()->sendLine(ScreenLockScene::lockLine(false));
    QVERIFY(lockedFullScreen(false));

    // Once unlocked, the close asks again, and "确定" leaves the lesson for the course list.
    QVERIFY(askClose());
    seen = m_program->waitForPlaced(
        [](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("LogoutView"); }, waitMs);
    QVERIFY(leaveBox(seen));
    QVERIFY(
        m_program->click(seen.withText(QString::fromUtf8("确定"), "QPushButton", seen.windowHolding("LogoutView"))));
    QVERIFY(m_program
                ->waitFor(
                    [](const ProbeSnapshot &snapshot) { return !snapshot.windowHolding("ClassManagerView").isNull(); },
                    waitMs)
                .windowHolding(m_viewClass)
                .isNull());
}

void TestClassClicks::lockCoversTheScreen()
{
    QVERIFY(enterLesson(Student, QString::fromUtf8("分数的初步认识"), "SchoolClassView"));
    QVERIFY(settled());
    const quint32 classWindow = frame().windowId();
    const QRect before = display()->clientGeometry(classWindow);
    const QString teacher = "901";
    // The answer card has the focus when the lock comes.
    const auto card = [](const ProbeSnapshot &snapshot) { return !snapshot.windowHolding("AnswerCard").isNull(); };
    const QString question
        = QStringLiteral("9\t%1\t0\t[{\"type\":0,\"title\":\"Q\",\"Ace\":\"B\",\"Options\":4}]\tq8\t0").arg(teacher);
    QVERIFY(boxComes(question, card));
    const quint32 cardWindow = m_program->snapshot().windowHolding("AnswerCard").windowId();
    if (display()->windowManager() != XvfbDisplay::WindowManager::None)
        QTRY_COMPARE_WITH_TIMEOUT(display()->activeWindow(), cardWindow, waitMs);
    m_sandbox->classroom()->sendLine(ScreenLockScene::lockLine(true));
    QVERIFY(lockedFullScreen(true));
    // Every corner of the screen, the panels' strips too, is the class window's or its box's; the lock's own notice
    // slides in at the bottom right and out again (slowly on a busy machine), and is the lesson's as well.
    const quint32 noticeWindow = m_program->snapshot().windowHolding("PopUp").windowId();
    const QSize screen = display()->screenSize();
    for (const QPoint &point : { QPoint(2, 2), QPoint(screen.width() - 3, 2), QPoint(2, screen.height() - 3),
             QPoint(screen.width() / 2, screen.height() - 3), QPoint(screen.width() - 3, screen.height() - 3) }) {
        QTRY_VERIFY2_WITH_TIMEOUT(display()->receivesClickAt(classWindow, point)
                || display()->receivesClickAt(cardWindow, point) || display()->receivesClickAt(noticeWindow, point),
            qPrintable(QStringLiteral("the point (%1, %2) is the lesson's, not %3")
                           .arg(point.x())
                           .arg(point.y())
                           .arg(display()->describeWindowsAt(point))),
            waitMs);
    }
    // The card closed and another question during the lock: the new card on top where the student sees it, the
    // screen still the lesson's.
    m_sandbox->classroom()->sendLine(QStringLiteral("11\t8\t%1").arg(teacher));
    QVERIFY(boxGoes(card));
    QVERIFY(boxComes(question, card));
    const ProbeSnapshot again = m_program->snapshot();
    const ProbedWidget newCard = again.windowHolding("AnswerCard");
    QTRY_VERIFY_WITH_TIMEOUT(display()->receivesClickAt(newCard.windowId(), m_program->screenPoint(newCard)), waitMs);
    for (const QPoint &point : { QPoint(2, screen.height() - 3), QPoint(screen.width() / 2, screen.height() - 3) }) {
        QTRY_VERIFY2_WITH_TIMEOUT(
            display()->receivesClickAt(classWindow, point) || display()->receivesClickAt(newCard.windowId(), point),
            qPrintable(QStringLiteral("the point (%1, %2) is the lesson's, not %3")
                           .arg(point.x())
                           .arg(point.y())
                           .arg(display()->describeWindowsAt(point))),
            waitMs);
    }
    m_sandbox->classroom()->sendLine(ScreenLockScene::lockLine(false));
    QVERIFY(lockedFullScreen(false));
    QVERIFY(settled());
    QTRY_COMPARE_WITH_TIMEOUT(display()->clientGeometry(classWindow), before, waitMs);
    m_sandbox->classroom()->sendLine(QStringLiteral("11\t8\t%1").arg(teacher));
    QVERIFY(boxGoes(card));
}

void TestClassClicks::courseListAndPlayerTakeClicks()
{
    m_viewClass = "VideoPlayView";
    m_program.reset(new ClientProgram(display()));
    const ClassroomSandbox::Account account = m_sandbox->account();
    m_program->rememberAccount(account.userCode, account.password);
    QVERIFY(m_program->start(service()));
    ProbeSnapshot seen
        = m_program->waitForPlaced([](const ProbeSnapshot &snapshot) { return snapshot.named("loginButton"); }, waitMs);
    QVERIFY(m_program->click(seen.named("loginButton")));
    // The course list's recorded lessons, by its menu.
    seen = m_program->waitForPlaced([](const ProbeSnapshot &snapshot) { return snapshot.named("playButton"); }, waitMs);
    QVERIFY(m_program->click(seen.named("playButton")));
    // A series' list, then a lesson's "回看", until the player comes.
    const auto openButton = [](const ProbeSnapshot &snapshot) {
        for (const char *text : { "回看", "列表" }) {
            const QList<ProbedWidget> buttons = snapshot.widgets([text](const ProbedWidget &widget) {
                return widget.isVisible() && widget.isEnabled() && widget.text() == QString::fromUtf8(text);
            });
            if (!buttons.isEmpty())
                return buttons;
        }
        return QList<ProbedWidget>();
    };
    for (int level = 0; level < 3 && seen.windowHolding("VideoPlayView").isNull(); ++level) {
        QRect last;
        seen = m_program->waitFor(
            [&](const ProbeSnapshot &snapshot) {
                if (!snapshot.windowHolding("VideoPlayView").isNull())
                    return true;
                const QList<ProbedWidget> buttons = openButton(snapshot);
                const QRect now = buttons.isEmpty() ? QRect() : buttons.first().rect();
                const bool still = now.isValid() && now == last && m_program->isPlaced(buttons.first());
                last = now;
                return still;
            },
            waitMs);
        if (seen.windowHolding("VideoPlayView").isNull()) {
            QVERIFY2(!openButton(seen).isEmpty(), "a lesson to look back at");
            QVERIFY(m_program->click(openButton(seen).first()));
            seen = m_program->waitFor(
                [&](const ProbeSnapshot &snapshot) { return !snapshot.windowHolding("VideoPlayView").isNull(); }, 5000);
        }
    }
    seen = m_program->waitForPlaced(
        [](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("VideoPlayView"); }, waitMs);
    QVERIFY2(!seen.windowHolding("VideoPlayView").isNull(), "the player opens");
    // Its title bar's buttons from its first frame.
    const bool maximized = hasState(seen.windowHolding("VideoPlayView"), "maximized");
    QVERIFY(clickTitleButton("maxButton"));
    QVERIFY2(settled(!maximized), "the player maximised or restored by its button");
    QVERIFY(clickTitleButton("maxButton"));
    QVERIFY2(settled(maximized), "and back");
    QVERIFY(clickTitleButton("exitButton"));
    seen = m_program->waitFor(
        [](const ProbeSnapshot &snapshot) {
            return snapshot.windowHolding("VideoPlayView").isNull() && !snapshot.named("playButton").isNull();
        },
        waitMs);
    QVERIFY2(seen.windowHolding("VideoPlayView").isNull(), "the player closed by its button");
    QVERIFY2(!seen.named("playButton").isNull(), "the course list back");
}

VREK_XVFB_DESKTOP_TEST_MAIN(TestClassClicks)
#include "tst_classclicks.moc"
