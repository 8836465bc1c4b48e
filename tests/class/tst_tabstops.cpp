// The windows before the lesson walked with the keyboard alone, as a student without a mouse meets them: the program
// as built, started against the sandboxed school service, Tab pressed through the X server (XTEST) under the window
// manager, at the size and Qt scale factor CTest chose. Around the login window and around the course list, every stop
// of Tab shows on the screen that it has the keyboard (a mark a person tells at a glance from the control's look
// without it, gone again with the keyboard), and Tab reaches every tab of the course list's column, whose page Space,
// Return or Enter then opens. The program is watched through the probe it is started with (tests/support/probe), never driven by it.
#include "tests/support/programlesson.h"
#include "tests/support/xvfbtestmain.h"

#include <QtTest>

#include <cmath>

namespace {
constexpr int waitMs = ProgramLesson::waitMs;
constexpr quint32 keyTab = 0xff09;
constexpr quint32 keySpace = 0x20;
constexpr quint32 keyReturn = 0xff0d;
constexpr quint32 keyPadEnter = 0xff8d;
// The most stops a window may have before the walk is taken for one that never comes round.
constexpr int stopLimit = 40;
// A pixel of the mark differs from the same pixel without the keyboard by this contrast at least (the ratio of the
// lighter's relative luminance to the darker's, each plus 0.05, as WCAG measures it): what a person sees at a glance.
// The login fields' own frames, grey to the blue of the field with the keyboard, are twice this.
constexpr double markContrast = 1.5;

XvfbDisplay *display()
{
    return vrekTestDisplay();
}

double luminance(QRgb pixel)
{
    const auto linear = [](int value) {
        const double v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The pixels of the area that the two looks show apart, at the contrast of a mark.
int markedPixels(const QImage &one, const QImage &other)
{
    if (one.size() != other.size())
        return 0;
    int count = 0;
    for (int y = 0; y < one.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(one.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(other.constScanLine(y));
        for (int x = 0; x < one.width(); ++x)
            count += contrast(a[x], b[x]) >= markContrast ? 1 : 0;
    }
    return count;
}

// The control that has the keyboard, as the probe saw it; null when none.
ProbedWidget focused(const ProbeSnapshot &snapshot)
{
    const QString id = snapshot.application().value("focus").toString();
    if (id.isEmpty())
        return {};
    return snapshot.widgets([&](const ProbedWidget &widget) { return widget.id() == id; }).value(0);
}

QString nameOf(const ProbedWidget &widget)
{
    return widget.name().isEmpty() ? widget.className() : widget.name();
}

// One stop of the walk: the control, and where on the screen its mark is looked for (a tab bar's current tab, the
// control itself otherwise), in the screen's pixels.
struct Stop
{
    QString id;
    QString name;
    QRect area;
};
} // namespace

class TestTabStops : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void everyStopShowsTheKeyboard();
    void tabOpensItsPage_data();
    void tabOpensItsPage();

private:
    // The stop the keyboard is on now; an empty one when none.
    Stop stopNow(ProbeSnapshot *seen = nullptr);
    // Tab, heard and handled; the stop the keyboard is on then.
    Stop pressTab();
    // The stops of the window once round with Tab, from the one after the keyboard's; empty when the walk did not
    // come round within the limit.
    QList<Stop> walkRound();
    // Once more round the stops, each looked at as Tab brings the keyboard to it and takes it away: a mark of at least
    // half the control's outline in the screen's pixels, which goes with the keyboard. What was missing, empty when
    // every stop showed it.
    QStringList stopsWithoutAMark(const QList<Stop> &stops);

    QScopedPointer<ProgramLesson> m_lesson;
    QScopedPointer<ClientProgram> m_program;
};

void TestTabStops::initTestCase()
{
    QVERIFY(display());
    m_lesson.reset(new ProgramLesson(display()));
    QVERIFY(m_lesson->startService());
}

void TestTabStops::cleanupTestCase()
{
    m_program.reset();
    m_lesson.reset();
}

void TestTabStops::cleanup()
{
    // The program stays for the next function, on the window the walk left it at, even after a finding there.
    if (m_program && QTest::currentTestFailed()) {
        ProbedInput::dump(m_program->snapshot(), QString::fromUtf8(QTest::currentTestFunction()));
        qWarning().noquote() << "the program's output:" << m_program->output().right(3000);
    }
}

Stop TestTabStops::stopNow(ProbeSnapshot *seen)
{
    const ProbeSnapshot snapshot = m_program->snapshot();
    if (seen)
        *seen = snapshot;
    const ProbedWidget widget = focused(snapshot);
    if (widget.isNull())
        return {};
    QRect area = m_program->screenRect(widget);
    if (widget.className() == "QTabBar") {
        const QRect tab = widget.tabs().value(widget.current()).second;
        const double ratio = widget.devicePixelRatio();
        area = QRect(m_program->screenPoint(widget, QRect(tab.topLeft(), QSize(1, 1))),
            QSize(qRound(tab.width() * ratio), qRound(tab.height() * ratio)));
    }
    return { widget.id(), nameOf(widget), area };
}

Stop TestTabStops::pressTab()
{
    const qint64 before = ProbedInput::lastInput(m_program->snapshot());
    if (!display()->pressKeys({ keyTab }))
        return {};
    // The key heard and handled: the program answers the probe in a later turn than the one that moved the keyboard.
    Stop now;
    m_program->waitFor(
        [&](const ProbeSnapshot &snapshot) {
            if (!ProbedInput::heardSince(snapshot, before, QEvent::KeyPress))
                return false;
            now = stopNow();
            return !now.id.isEmpty();
        },
        waitMs);
    return now;
}

QList<Stop> TestTabStops::walkRound()
{
    QList<Stop> stops;
    for (int step = 0; step < stopLimit; ++step) {
        const Stop stop = pressTab();
        if (stop.id.isEmpty())
            return {};
        if (!stops.isEmpty() && stops.first().id == stop.id)
            return stops;
        stops.append(stop);
    }
    return {};
}

QStringList TestTabStops::stopsWithoutAMark(const QList<Stop> &stops)
{
    QStringList missing;
    const int count = stops.size();
    if (count < 2)
        return { "fewer than two stops" };
    const auto least = [](const Stop &stop) { return stop.area.width() + stop.area.height(); };
    // The stop's pixels told apart from another look of it, looked at until they are (the program has painted the
    // change) or the wait ends; the last look in *now.
    const auto marked = [&](const Stop &stop, const QImage &other, QImage *now = nullptr) {
        QImage look;
        m_program->waitFor(
            [&](const ProbeSnapshot &) {
                look = display()->grab(stop.area);
                return markedPixels(look, other) >= least(stop);
            },
            waitMs);
        if (now)
            *now = look;
        return markedPixels(look, other);
    };
    // The keyboard is on the first stop: once round from the second, and on to the second again, so that the last
    // stop's mark is seen to go too. Each stop's look without the keyboard is taken while the one before has it.
    QImage without = display()->grab(stops.at(1).area);
    QImage previousWith;
    int previous = -1;
    for (int step = 1; step <= count + 1; ++step) {
        const int i = step % count;
        const Stop &stop = stops.at(i);
        const Stop reached = pressTab();
        if (reached.id != stop.id) {
            missing << QString("Tab went to %1, not %2").arg(reached.name, stop.name);
            break;
        }
        // Looked at until the program has painted the change (a picture that changed meanwhile, as the login's banner
        // does once, counts for one look of a stop only: its mark coming, or its going).
        if (previous >= 0) {
            const Stop &left = stops.at(previous);
            const int gone = marked(left, previousWith);
            qInfo().noquote() << QString("  %1: %2 pixels of its mark gone with the keyboard").arg(left.name).arg(gone);
            // A look that did not see it waited the whole while: the first such stop is the finding.
            if (gone < least(left))
                return missing << QString("%1 (%2 pixels of its mark gone with the keyboard, at least %3)")
                                      .arg(left.name)
                                      .arg(gone)
                                      .arg(least(left));
        }
        if (step > count)
            break;
        QImage with;
        const int shown = marked(stop, without, &with);
        qInfo().noquote() << QString("%1 at %2,%3 %4x%5: a mark of %6 pixels (at least %7)")
                                 .arg(stop.name)
                                 .arg(stop.area.x())
                                 .arg(stop.area.y())
                                 .arg(stop.area.width())
                                 .arg(stop.area.height())
                                 .arg(shown)
                                 .arg(least(stop));
        if (shown < least(stop))
            return missing << QString("%1 (a mark of %2 pixels, at least %3)").arg(stop.name).arg(shown).arg(least(stop));
        previousWith = with;
        previous = i;
        without = display()->grab(stops.at((i + 1) % count).area);
    }
    return missing;
}

void TestTabStops::everyStopShowsTheKeyboard()
{
    m_program.reset(new ClientProgram(display()));
    const ClassroomSandbox::Account account = m_lesson->sandbox()->account();
    m_program->rememberAccount(account.userCode, account.password);
    const QString scale = qEnvironmentVariable("TAVI_TEST_SCALE");
    if (scale.startsWith("qt"))
        m_program->setEnvironment("QT_SCALE_FACTOR", scale.mid(2));
    QVERIFY(m_program->start(m_lesson->service()));

    // The login window, come to rest with the keyboard.
    const auto loginActive = [](const ProbeSnapshot &snapshot) {
        const ProbedWidget button = snapshot.named("loginButton");
        return !button.isNull() && ProbedInput::hasState(ProbedWidget(button.window(), button.window()), "active");
    };
    ProbeSnapshot seen = m_program->waitForPlaced(
        [&](const ProbeSnapshot &snapshot) { return loginActive(snapshot) ? snapshot.named("loginButton") : ProbedWidget(); },
        waitMs);
    QVERIFY2(loginActive(seen), "the login window has the keyboard");
    QList<Stop> stops = walkRound();
    QStringList names;
    for (const Stop &stop : stops)
        names << stop.name;
    qInfo().noquote() << "the login window's stops:" << names.join(", ");
    QVERIFY2(!stops.isEmpty(), "Tab comes round the login window");
    for (const char *name : { "userCodeEdit", "passwordEdit", "loginButton" })
        QVERIFY2(names.contains(name), name);
    QStringList missing = stopsWithoutAMark(stops);
    QVERIFY2(missing.isEmpty(), qPrintable("the login window: " + missing.join("; ")));

    // Signed in with Space on 登录: the course list, come to rest with its cards.
    for (int step = 0; step < stopLimit && stopNow().name != "loginButton"; ++step)
        QVERIFY(!pressTab().id.isEmpty());
    QVERIFY(display()->pressKeys({ keySpace }));
    const QString title = QString::fromUtf8("分数的初步认识");
    QRect last;
    seen = m_program->waitFor(
        [&](const ProbeSnapshot &snapshot) {
            const ProbedWidget window = snapshot.windowHolding("ClassManagerView");
            const ProbedWidget card = snapshot.withText(title, "QLabel", window);
            const QRect now = card.isNull() ? QRect() : card.rect();
            const bool still = now.isValid() && now == last && m_program->isPlaced(window)
                && ProbedInput::hasState(window, "active");
            last = now;
            return still;
        },
        waitMs);
    QVERIFY2(!seen.withText(title, "QLabel", seen.windowHolding("ClassManagerView")).isNull(),
        "the course list shows the lesson, with the keyboard");
    stops = walkRound();
    names.clear();
    for (const Stop &stop : stops)
        names << stop.name;
    qInfo().noquote() << "the course list's stops:" << names.join(", ");
    QVERIFY2(!stops.isEmpty(), "Tab comes round the course list");
    for (const char *tab : { "classButton", "playButton", "homeworkButton", "personButton", "deviceButton" })
        QVERIFY2(names.contains(tab), qPrintable(QString("Tab reaches %1: %2").arg(tab, names.join(", "))));
    missing = stopsWithoutAMark(stops);
    QVERIFY2(missing.isEmpty(), qPrintable("the course list: " + missing.join("; ")));

}

void TestTabStops::tabOpensItsPage_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<quint32>("key");
    QTest::addColumn<int>("page");
    // The stack's pages in the course list's order: 直播课程, 设备检测, 课程回看, 个人中心, 我的作业.
    QTest::newRow("Space on 课程回看") << "playButton" << keySpace << 2;
    QTest::newRow("Return on 我的作业") << "homeworkButton" << keyReturn << 4;
    QTest::newRow("Enter on 个人中心") << "personButton" << keyPadEnter << 3;
    QTest::newRow("Return on 直播课程") << "classButton" << keyReturn << 0;
}

// On the course list the walk above left, a tab reached with Tab opens its page with the key, and is the checked one.
void TestTabStops::tabOpensItsPage()
{
    QFETCH(QString, tab);
    QFETCH(quint32, key);
    QFETCH(int, page);
    QVERIFY2(m_program, "the program, left by the walk");
    for (int step = 0; step < stopLimit && stopNow().name != tab; ++step)
        QVERIFY(!pressTab().id.isEmpty());
    QCOMPARE(stopNow().name, tab);
    // Tab alone opens nothing.
    QVERIFY(m_program->snapshot().named("stackedWidget", "QStackedWidget").current() != page);
    QVERIFY(display()->pressKeys({ key }));
    const ProbeSnapshot after = m_program->waitFor(
        [&](const ProbeSnapshot &snapshot) {
            return snapshot.named("stackedWidget", "QStackedWidget").current() == page
                && snapshot.named(tab).isChecked();
        },
        waitMs);
    QCOMPARE(after.named("stackedWidget", "QStackedWidget").current(), page);
    QVERIFY2(after.named(tab).isChecked(), "the tab is the checked one");
    QCOMPARE(stopNow().name, tab);
}

VREK_XVFB_DESKTOP_TEST_MAIN(TestTabStops)
#include "tst_tabstops.moc"
