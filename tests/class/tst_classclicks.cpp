// The class windows as a person meets them: the program as built, started against the sandboxed school service,
// signed in, the lesson entered from the course list, and the window's own controls pressed through the X server
// (XTEST) under the window manager CTest chose, or none. What counts is what the person would see (a tab selected,
// a box open, the window maximised) or what goes on the wire (the line the sandbox receives); the program is
// watched through the probe it is started with (tests/support/probe), never driven by it.
#include "sandbox/classpanelscene.h"
#include "sandbox/classroomsandbox.h"
#include "sandbox/filescene.h"
#include "sandbox/screenlockscene.h"
#include "tests/support/clientprogram.h"
#include "tests/support/xvfbtestmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

namespace {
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

void dump(const ProbeSnapshot &snapshot, const QString &name)
{
    const QString folder = qEnvironmentVariable("TAVI_TEST_DUMP");
    if (folder.isEmpty())
        return;
    QFile file(folder + "/" + name + ".json");
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(snapshot.data()).toJson(QJsonDocument::Indented));
}

bool hasState(const ProbedWidget &window, const QString &state)
{
    return window.window().value("states").toArray().contains(state);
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
    // The leave box opened by the close button and closed by its "取消".
    bool openAndCancelLeaveBox();
    ClientProgram::Service service() const;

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
    }
    m_program.reset();
    // The sandbox sees the student leave before the next program comes.
    QTest::qWait(0);
}

ClientProgram::Service TestClassClicks::service() const
{
    ClientProgram::Service service;
    service.httpPort = m_sandbox->httpPort();
    service.classroomPort = m_sandbox->classroomPort();
    if (FileScene *files = FileScene::of(m_sandbox))
        service.filePort = files->filePort();
    return service;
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
    ProbeSnapshot seen = m_program->waitFor(
        [](const ProbeSnapshot &snapshot) { return !snapshot.named("loginButton").isNull(); }, waitMs);
    if (!m_program->click(seen.named("loginButton")))
        return false;
    const auto enterButton = [&title](const ProbeSnapshot &snapshot) {
        const ProbedWidget label = snapshot.withText(title, "QLabel");
        for (const ProbedWidget &card :
            snapshot.widgets([](const ProbedWidget &widget) { return widget.className() == "ClassInfoWidget"; })) {
            if (!snapshot.isInside(label, card))
                continue;
            for (const ProbedWidget &button :
                snapshot.widgets([](const ProbedWidget &widget) { return widget.name() == "enterPushButton"; })) {
                if (snapshot.isInside(button, card) && button.isEnabled())
                    return button;
            }
        }
        return ProbedWidget();
    };
    seen = m_program->waitFor([&](const ProbeSnapshot &snapshot) { return !enterButton(snapshot).isNull(); }, waitMs);
    // A card further down the list is scrolled to with the wheel, as a person does.
    for (int turn = 0; turn < 20; ++turn) {
        const ProbedWidget button = enterButton(seen);
        ProbedWidget viewport;
        for (const ProbedWidget &candidate :
            seen.widgets([](const ProbedWidget &widget) { return widget.name() == "qt_scrollarea_viewport"; })) {
            if (seen.isInside(button, candidate))
                viewport = candidate;
        }
        if (button.isNull() || viewport.isNull() || viewport.rect().contains(button.rect()))
            break;
        display()->scrollAt(m_program->screenPoint(viewport), button.rect().top() > viewport.rect().top() ? 3 : -3);
        seen = m_program->snapshot();
    }
    if (!m_program->click(enterButton(seen)))
        return false;
    return !m_program
                ->waitFor(
                    [&](const ProbeSnapshot &snapshot) { return !snapshot.windowHolding(viewClass).isNull(); }, waitMs)
                .windowHolding(viewClass)
                .isNull();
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
        return snapshot
            .widgets(
                [](const ProbedWidget &widget) { return widget.isVisible() && widget.className() == "ChatItemWidget"; })
            .size();
    };
    if (rows(seen) == 0) {
        // Something to clear first: a line of the chat's own.
        if (!m_program->click(seen.named("chatTextEdit")) || !display()->typeText("hello")
            || !m_program->click(seen.named("sendButton")))
            return false;
        if (rows(m_program->waitFor([&](const ProbeSnapshot &snapshot) { return rows(snapshot) > 0; }, waitMs)) == 0)
            return false;
        seen = m_program->snapshot();
    }
    if (!m_program->click(seen.withText(QString::fromUtf8("清屏"), "QPushButton")))
        return false;
    return rows(m_program->waitFor([&](const ProbeSnapshot &snapshot) { return rows(snapshot) == 0; }, waitMs)) == 0;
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
        const ProbeSnapshot shown = m_program->waitFor(
            [&](const ProbeSnapshot &snapshot) { return !box(snapshot, pairing).isNull(); }, waitMs);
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
    const ProbedWidget input = seen.named("chatTextEdit");
    if (!m_program->click(input))
        return false;
    if (!m_program
             ->waitFor([](const ProbeSnapshot &snapshot) { return snapshot.named("chatTextEdit").hasFocus(); }, waitMs)
             .named("chatTextEdit")
             .hasFocus())
        return false;
    const QString text = QStringLiteral("hello%1").arg(++m_typed);
    if (!display()->typeText(text) || !m_program->click(m_program->snapshot().named("sendButton")))
        return false;
    // Chat texts travel base64url-encoded.
    return sentSince(
        QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::KeepTrailingEquals)));
}

bool TestClassClicks::openAndCancelLeaveBox()
{
    if (!clickTitleButton("exitButton"))
        return false;
    const ProbeSnapshot shown = m_program->waitFor(
        [](const ProbeSnapshot &snapshot) { return !snapshot.windowHolding("LogoutView").isNull(); }, waitMs);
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

VREK_XVFB_DESKTOP_TEST_MAIN(TestClassClicks)
#include "tst_classclicks.moc"
