// The class window on a scaled desktop, as a student on a laptop at 125, 150 or 200 % meets it: the program as built,
// started against the sandboxed school service on a desktop of the size, font resolution (Xft.dpi) or Qt scale
// factor CTest chose (TAVI_TEST_SCALE: "dpi120", "qt1.5", "screen2" for QT_SCREEN_SCALE_FACTORS), under a window
// manager. The window must fit the area the desktop leaves to windows, maximise, be locked to the whole screen and
// come back, show no text cut inside a character and no mark over the text it marks, and paint every participant's
// name whole where its row has room for it; and the teacher's underline of slide 2 must lie under the line it
// underlines, found in a screenshot of the real window, at 100 % and 125 % zoom and scrolled. CTest runs it with
// the client's own font as the desktop's default and, on some rows, another Chinese font (TAVI_TEST_FONT).
#include "sandbox/classpanelscene.h"
#include "sandbox/classroomsandbox.h"
#include "sandbox/coursefilescene.h"
#include "sandbox/filescene.h"
#include "sandbox/lessonscriptscene.h"
#include "sandbox/screenlockscene.h"
#include "tests/support/programlesson.h"
#include "tests/support/clientprogram.h"
#include "tests/support/desktopfont.h"
#include "tests/support/fakeclassroomserver.h"
#include "tests/support/xvfbtestmain.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtMath>
#include <QtTest>

namespace {
using namespace ProbedInput;

constexpr int waitMs = 60000;
// The deck's slides are 960 pixels wide.
constexpr int deckWidth = 960;
// Where the underline lies below the bottom of the line it underlines, in the deck's pixels, on a 96 dpi desktop.
constexpr double underlineBelowText = 40.0;
// How far from that the underline may lie on the screen, in logical pixels.
constexpr int underlineTolerance = 12;
// The second line of slide 2 takes about 300 of the deck's pixels, the line above it on slide 1 less than 200.
constexpr int secondLineWidth = 250;
// A Plasma desktop's panel, in its logical pixels.
constexpr int plasmaPanelHeight = 44;
// A text may pass its room by this much (a glyph's overhang into the padding), not by a character.
constexpr int textSlack = 2;
// A participant's row: its margin on the right and the spacing between its items.
constexpr int rowMargin = 15;
constexpr int rowSpacing = 10;

XvfbDisplay *display()
{
    return vrekTestDisplay();
}

// The picture the maximise button shows: the restore set for a maximised window.
bool showsRestore(const ProbeSnapshot &seen, const ProbedWidget &window)
{
    const ProbedWidget button = seen.named("maxButton", "QPushButton", window);
    return button.data().value("properties").toObject().value("restore").toBool();
}

QRect rectOf(const QJsonObject &rect)
{
    return QRect(rect.value("x").toInt(), rect.value("y").toInt(), rect.value("w").toInt(), rect.value("h").toInt());
}

QString text(const QRect &rect)
{
    return QString("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

// The desktop's scale as CTest named it.
struct Scale
{
    int dpi = 96;
    QString variable; // a Qt scale factor's variable, empty for none
    QString factor;
};

Scale scaleFromEnvironment()
{
    Scale scale;
    const QString name = qEnvironmentVariable("TAVI_TEST_SCALE");
    if (name.startsWith("dpi"))
        scale.dpi = name.mid(3).toInt();
    else if (name.startsWith("qt"))
        scale = { 96, "QT_SCALE_FACTOR", name.mid(2) };
    else if (name.startsWith("screen"))
        scale = { 96, "QT_SCREEN_SCALE_FACTORS", name.mid(6) };
    return scale;
}

// The pen's red at half opacity over the slide.
bool isPen(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return r >= 200 && r - g >= 50 && g >= 100 && g <= 205 && qAbs(g - b) <= 30;
}

// The slide's body text (#333333), not its blue heading.
bool isText(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return r < 130 && qAbs(r - g) <= 16 && qAbs(g - b) <= 16;
}

// The upper half of the slide picture's round cake (#f6c342).
bool isCake(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return r >= 225 && g >= 170 && g <= 215 && b <= 110;
}

QRect boundsOf(const QImage &image, const QRect &area, bool (*test)(QRgb))
{
    QRect bounds;
    const QRect within = area.intersected(image.rect());
    for (int y = within.top(); y <= within.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = within.left(); x <= within.right(); ++x) {
            if (test(line[x]))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The underline and the line of text above it, in screen pixels.
struct Underline
{
    QRect pen;
    QRect text;
    bool isValid() const { return pen.width() > 40 && text.isValid(); }
};

Underline findUnderline(const QImage &image, const QRect &area)
{
    Underline found;
    found.pen = boundsOf(image, area, isPen);
    if (found.pen.isNull())
        return found;
    // The text it underlines: the lowest band of text rows above it, over the underline's width.
    int bottom = -1;
    for (int y = found.pen.top() - 1; y >= area.top() && y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        bool any = false;
        for (int x = qMax(0, found.pen.left()); x <= qMin(image.width() - 1, found.pen.right()) && !any; ++x)
            any = isText(line[x]);
        if (any && bottom < 0)
            bottom = y;
        if (!any && bottom >= 0) {
            found.text = boundsOf(image, QRect(found.pen.left(), y + 1, found.pen.width(), bottom - y), isText);
            break;
        }
    }
    return found;
}
} // namespace

class TestClassScales : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void loginAndCourseListOnTheScaledDesktop();
    void classWindowOnTheScaledDesktop();

private:
    bool enterLesson();
    ProbedWidget frame(ProbeSnapshot *seen = nullptr);
    // The class window shown in the state, its X geometry the same on two looks; that geometry.
    QRect settled(const QString &state);
    bool clickTitleButton(const QString &name);
    // The chat's tab clicked; true once its input shows.
    bool showChat();
    // The participants' tab clicked; true once their rows show.
    bool showParticipants();
    // The texts of the class window that are cut: shown wider than their room, not elided.
    QStringList cutTexts(const ProbeSnapshot &seen, const ProbedWidget &window) const;
    // The participants' names that their rows have room for but that are not painted whole.
    QStringList namesNotWhole(const ProbeSnapshot &seen, const ProbedWidget &window);
    // Sends the lines as the teacher's client forwards them to the class.
    void teacher(const QStringList &lines);
    // The underline as the screen shows it now, or once it shows within the time.
    Underline underline(const QString &step);
    void checkUnderline(const Underline &found, const QString &step);
    void dump(const QString &name);
    ClientProgram::Service service() const;

    ClassroomSandbox *m_sandbox = nullptr;
    QScopedPointer<ClientProgram> m_program;
    Scale m_scale;
    QString m_viewClass = QStringLiteral("SchoolClassView");
};

void TestClassScales::initTestCase()
{
    QVERIFY(display());
    // The program inherits the desktop's font.
    const QString wrongFont = DesktopFont::mismatch();
    QVERIFY2(wrongFont.isEmpty(), qPrintable(wrongFont));
    m_scale = scaleFromEnvironment();
    if (m_scale.dpi != 96)
        QVERIFY(display()->setFontResolution(m_scale.dpi));
    // A desktop scaled by Qt's factors is a Plasma desktop: its panel along the bottom, 44 of its pixels high.
    if (!m_scale.variable.isEmpty())
        QVERIFY(display()->addBottomPanel(qRound(plasmaPanelHeight * m_scale.factor.toDouble())));
    m_sandbox = new ClassroomSandbox;
    QVERIFY(m_sandbox->start());
    // Nothing of the classroom's own play: the teacher's lines come when the test sends them.
    constexpr int tenMinutesMs = 10 * 60 * 1000;
    m_sandbox->findChild<ClassPanelScene *>()->setStep(tenMinutesMs);
    ScreenLockScene::Timing late;
    late.firstLockMs = late.secondLockMs = tenMinutesMs;
    m_sandbox->findChild<ScreenLockScene *>()->setTiming(late);
    m_sandbox->findChild<LessonScriptScene *>()->setPace(tenMinutesMs, tenMinutesMs);
    m_sandbox->findChild<CourseFileScene *>()->setShareDelay(0);
    qInfo().noquote() << "desktop:" << display()->screenSize() << "work area" << text(display()->workArea()) << "dpi"
                      << m_scale.dpi << m_scale.variable << m_scale.factor;
}

void TestClassScales::cleanupTestCase()
{
    m_program.reset();
    delete m_sandbox;
}

void TestClassScales::cleanup()
{
    if (m_program && QTest::currentTestFailed()) {
        dump("failed");
        qWarning().noquote() << "the program's output:" << m_program->output().right(3000);
    }
    m_program.reset();
}

void TestClassScales::dump(const QString &name)
{
    const QString folder = qEnvironmentVariable("TAVI_TEST_DUMP");
    if (folder.isEmpty() || !m_program)
        return;
    const QString stem = folder + "/" + QString::fromLocal8Bit(qgetenv("TAVI_TEST_SCALE")) + "-"
        + QString::number(display()->screenSize().width()) + "-" + name;
    QFile file(stem + ".json");
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(m_program->snapshot().data()).toJson(QJsonDocument::Indented));
    display()->grab().save(stem + ".png");
}

ClientProgram::Service TestClassScales::service() const
{
    return ProgramLesson::serviceOf(m_sandbox);
}

bool TestClassScales::enterLesson()
{
    m_program.reset(new ClientProgram(display()));
    const ClassroomSandbox::Account account = m_sandbox->account();
    m_program->rememberAccount(account.userCode, account.password);
    if (!m_scale.variable.isEmpty())
        m_program->setEnvironment(m_scale.variable, m_scale.factor);
    if (!m_program->start(service()))
        return false;
    return m_program->enterLesson(QString::fromUtf8("分数的初步认识"), m_viewClass, waitMs);
}

ProbedWidget TestClassScales::frame(ProbeSnapshot *seen)
{
    const ProbeSnapshot snapshot = m_program->snapshot();
    if (seen)
        *seen = snapshot;
    return snapshot.windowHolding(m_viewClass);
}

QRect TestClassScales::settled(const QString &state)
{
    QRect last;
    const auto inState = [&state](const ProbedWidget &window) {
        if (state == "normal")
            return !hasState(window, "maximized") && !hasState(window, "fullscreen");
        return hasState(window, state);
    };
    const ProbeSnapshot seen = m_program->waitFor(
        [&](const ProbeSnapshot &snapshot) {
            const ProbedWidget window = snapshot.windowHolding(m_viewClass);
            if (window.isNull() || !inState(window))
                return false;
            const QRect now = display()->clientGeometry(window.windowId());
            const bool same = now == last && now.isValid();
            last = now;
            // The program names the state before a busy window manager has moved the window: a maximised window lies
            // within the work area, not still over the panel as the full screen it was.
            return same && (state != "maximized" || display()->workArea().contains(now));
        },
        waitMs);
    const ProbedWidget window = seen.windowHolding(m_viewClass);
    return !window.isNull() && inState(window) ? last : QRect();
}

bool TestClassScales::showChat()
{
    ProbeSnapshot seen;
    const ProbedWidget window = frame(&seen);
    const ProbedWidget bar = seen.named("qt_tabwidget_tabbar", "QTabBar", window);
    const QRect tab = bar.tabs().value(1).second;
    if (tab.isNull() || !display()->clickAt(m_program->screenPoint(window, QRect(tab.center(), QSize(1, 1)))))
        return false;
    return !m_program
                ->waitFor([](const ProbeSnapshot &snapshot) { return !snapshot.named("sendButton").isNull(); }, waitMs)
                .named("sendButton")
                .isNull();
}

bool TestClassScales::showParticipants()
{
    ProbeSnapshot seen;
    const ProbedWidget window = frame(&seen);
    const ProbedWidget bar = seen.named("qt_tabwidget_tabbar", "QTabBar", window);
    const QRect tab = bar.tabs().value(0).second;
    if (tab.isNull() || !display()->clickAt(m_program->screenPoint(window, QRect(tab.center(), QSize(1, 1)))))
        return false;
    const auto rowShown = [](const ProbeSnapshot &snapshot) {
        return !snapshot
                    .widgets([](const ProbedWidget &widget) {
                        return widget.isVisible() && widget.className() == "UserInfoWidget";
                    })
                    .isEmpty();
    };
    return rowShown(m_program->waitFor(rowShown, waitMs));
}

bool TestClassScales::clickTitleButton(const QString &name)
{
    ProbeSnapshot seen;
    const ProbedWidget window = frame(&seen);
    return m_program->click(seen.named(name, "QPushButton", window));
}

QStringList TestClassScales::cutTexts(const ProbeSnapshot &seen, const ProbedWidget &window) const
{
    QStringList cut;
    const QRect inWindow(QPoint(0, 0), window.rect().size());
    for (const ProbedWidget &widget : seen.widgets([&](const ProbedWidget &widget) {
             return widget.isVisible() && widget.windowId() == window.windowId() && !widget.text().isEmpty()
                 && widget.rect().intersects(inWindow);
         })) {
        const QJsonObject data = widget.data();
        if (!data.contains("textWidth") || data.value("wordWrap").toBool())
            continue;
        // A label's text starts at its contents and is clipped only at the widget's own edges.
        const int width = data.value("textWidth").toInt();
        const QRect rect = widget.rect();
        const QRect room = data.contains("room") ? rectOf(data.value("room").toObject()) : rect;
        const int across = rect.right() - room.left() + 1;
        if (width > across + textSlack)
            cut << QString("%1 \"%2\" %3 wide in %4").arg(widget.className(), widget.text()).arg(width).arg(across);
        // A tool button's text under its icon (a course file's tile): both within the button.
        if (data.contains("hint")) {
            const QJsonObject hint = data.value("hint").toObject();
            if (hint.value("h").toInt() > rect.height() || hint.value("w").toInt() > rect.width() + textSlack)
                cut << QString("%1 \"%2\" needs %3x%4 in %5x%6")
                           .arg(widget.className(), widget.text())
                           .arg(hint.value("w").toInt())
                           .arg(hint.value("h").toInt())
                           .arg(rect.width())
                           .arg(rect.height());
        }
        const int height = data.value("textHeight").toInt();
        if (height > rect.height() + textSlack)
            cut << QString("%1 \"%2\" %3 high in %4")
                       .arg(widget.className(), widget.text())
                       .arg(height)
                       .arg(rect.height());
    }
    for (const ProbedWidget &bar : seen.widgets([&](const ProbedWidget &widget) {
             return widget.isVisible() && widget.windowId() == window.windowId() && widget.className() == "QTabBar";
         })) {
        // The marks the bar holds (the chat's unread dot) lie beside the texts, not over them.
        const QList<ProbedWidget> marks = seen.widgets([&](const ProbedWidget &widget) {
            return widget.isVisible() && widget.className() == "TipLabel" && widget.parentId() == bar.id();
        });
        for (const QJsonValue &value : bar.data().value("tabs").toArray()) {
            const QJsonObject tab = value.toObject();
            const QString text = tab.value("text").toString();
            const QString shown = tab.value("shownText").toString();
            const QRect room = rectOf(tab.value("textRect").toObject());
            const int width = tab.value("textWidth").toInt();
            if (shown != text && !shown.contains(QChar(0x2026)))
                cut << QString("tab \"%1\" shown as \"%2\"").arg(text, shown);
            if (width > room.width() + textSlack)
                cut << QString("tab \"%1\" %2 wide in %3").arg(text).arg(width).arg(room.width());
            const QRect drawn(room.center().x() - width / 2, room.top(), width, room.height());
            for (const ProbedWidget &mark : marks) {
                if (mark.rect().intersects(drawn))
                    cut << QString("tab \"%1\" at %2 under a mark at %3").arg(text, ::text(drawn), ::text(mark.rect()));
            }
        }
    }
    return cut;
}

QStringList TestClassScales::namesNotWhole(const ProbeSnapshot &seen, const ProbedWidget &window)
{
    QStringList notWhole;
    const QHash<QString, QJsonObject> painted = m_program->paintedLabels();
    const QList<ProbedWidget> rows = seen.widgets([&](const ProbedWidget &widget) {
        return widget.isVisible() && widget.windowId() == window.windowId() && widget.className() == "UserInfoWidget";
    });
    if (rows.isEmpty())
        notWhole << "no participant's row";
    for (const ProbedWidget &row : rows) {
        const QList<ProbedWidget> parts = seen.widgets(
            [&](const ProbedWidget &widget) { return widget.isVisible() && widget.parentId() == row.id(); });
        ProbedWidget name;
        // The row's name stands between its picture and its buttons: its room ends a spacing before the first shown
        // button, or at the row's right margin.
        int roomEnd = row.rect().right() + 1 - rowMargin;
        for (const ProbedWidget &part : parts) {
            if (part.name() == "userNameLabel")
                name = part;
            else if (part.className() == "QPushButton")
                roomEnd = qMin(roomEnd, part.rect().left() - rowSpacing);
        }
        if (name.isNull() || !painted.contains(name.id())) {
            notWhole << QString("the row at %1 shows no name").arg(text(row.rect()));
            continue;
        }
        const QJsonObject look = painted.value(name.id());
        const QRect ink = rectOf(look.value("painted").toObject());
        const QRect whole = rectOf(look.value("whole").toObject());
        const int room = roomEnd - name.rect().left();
        const int advance = look.value("advance").toInt();
        qInfo().noquote() << QString(
            "\"%1\": %2 wide with room for %3 in its row, painted %4 of %5 device pixels across")
                                 .arg(name.text())
                                 .arg(advance)
                                 .arg(room)
                                 .arg(ink.width())
                                 .arg(whole.width());
        if (ink.right() >= qCeil(name.rect().width() * look.value("ratio").toDouble()))
            notWhole << QString("\"%1\" painted past its label").arg(name.text());
        if (advance <= room && !look.value("isWhole").toBool())
            notWhole << QString("\"%1\" (%2 wide, room %3) painted %4 of %5 device pixels across")
                            .arg(name.text())
                            .arg(advance)
                            .arg(room)
                            .arg(ink.width())
                            .arg(whole.width());
    }
    return notWhole;
}

void TestClassScales::teacher(const QStringList &lines)
{
    m_sandbox->classroom()->sendLines(lines);
}

Underline TestClassScales::underline(const QString &step)
{
    Underline found;
    QRect boardOnScreen;
    (void)QTest::qWaitFor(
        [&] {
            ProbeSnapshot seen;
            const ProbedWidget window = frame(&seen);
            const ProbedWidget board = seen.named(QString(), "DrawBoard", window);
            const ProbedWidget area = seen.named("courseCenterScrollArea", QString(), window);
            if (board.isNull() || area.isNull())
                return false;
            // Only what the scroll area shows of a zoomed deck.
            boardOnScreen = m_program->screenRect(board).intersected(m_program->screenRect(area));
            found = findUnderline(display()->grab(), boardOnScreen);
            // Slide 2's line, not slide 1's shorter one shown while the deck loads.
            const double scale = double(m_program->screenRect(board).width()) / deckWidth;
            return found.isValid() && found.text.width() >= secondLineWidth * scale;
        },
        waitMs);
    if (!found.isValid())
        dump("underline-" + step);
    return found;
}

void TestClassScales::checkUnderline(const Underline &found, const QString &step)
{
    ProbeSnapshot seen;
    const ProbedWidget window = frame(&seen);
    const ProbedWidget board = seen.named(QString(), "DrawBoard", window);
    const double ratio = window.devicePixelRatio();
    const double deckScale = double(board.rect().width()) / deckWidth;
    const double gap = (found.pen.center().y() - found.text.bottom()) / ratio;
    const double left = (found.pen.left() - found.text.left()) / ratio;
    qInfo().noquote() << QString("%1: underline %2 under text %3 (screen pixels); %4 logical pixels below it, %5 "
                                 "deck pixels, %6 from its left; the deck at %7")
                             .arg(step, text(found.pen), text(found.text))
                             .arg(gap, 0, 'f', 1)
                             .arg(gap / deckScale, 0, 'f', 1)
                             .arg(left, 0, 'f', 1)
                             .arg(deckScale, 0, 'f', 3);
    QVERIFY2(qAbs(gap - underlineBelowText * deckScale) <= underlineTolerance,
        qPrintable(QString("%1: the underline lies %2 logical pixels below its line, not %3")
                       .arg(step)
                       .arg(gap, 0, 'f', 1)
                       .arg(underlineBelowText * deckScale, 0, 'f', 1)));
    QVERIFY2(qAbs(left) <= underlineTolerance,
        qPrintable(QString("%1: the underline starts %2 logical pixels from its line's start").arg(step).arg(left)));
}

// The windows before the lesson: the login window, then the course list with its lesson cards, their texts whole.
void TestClassScales::loginAndCourseListOnTheScaledDesktop()
{
    m_program.reset(new ClientProgram(display()));
    const ClassroomSandbox::Account account = m_sandbox->account();
    m_program->rememberAccount(account.userCode, account.password);
    if (!m_scale.variable.isEmpty())
        m_program->setEnvironment(m_scale.variable, m_scale.factor);
    QVERIFY(m_program->start(service()));
    ProbeSnapshot seen = m_program->waitForPlaced(
        [](const ProbeSnapshot &snapshot) { return snapshot.named("loginButton"); }, waitMs);
    const ProbedWidget login = seen.named("loginButton");
    QVERIFY(!login.isNull());
    const ProbedWidget loginWindow = seen.windowHolding(login.window().value("class").toString());
    const QStringList cutInLogin = cutTexts(seen, ProbedWidget(login.window(), login.window()));
    QVERIFY2(cutInLogin.isEmpty(), qPrintable(cutInLogin.join("; ")));
    QVERIFY(m_program->click(login));
    // The course list once its cards have come (the lesson's title shown) and it has come to rest.
    const QString title = QString::fromUtf8("分数的初步认识");
    QRect last;
    seen = m_program->waitFor(
        [&](const ProbeSnapshot &snapshot) {
            const ProbedWidget window = snapshot.windowHolding("ClassManagerView");
            const ProbedWidget card = snapshot.withText(title, "QLabel", window);
            const QRect now = card.isNull() ? QRect() : card.rect();
            const bool still = now.isValid() && now == last && m_program->isPlaced(window);
            last = now;
            return still;
        },
        waitMs);
    const ProbedWidget list = seen.windowHolding("ClassManagerView");
    QVERIFY2(!list.isNull() && !seen.withText(title, "QLabel", list).isNull(), "the course list shows the lesson");
    dump("course-list");
    const QStringList cutInList = cutTexts(seen, list);
    QVERIFY2(cutInList.isEmpty(), qPrintable(cutInList.join("; ")));
}

void TestClassScales::classWindowOnTheScaledDesktop()
{
    QVERIFY(enterLesson());
    const QRect workArea = display()->workArea();
    const QRect maximized = settled("maximized");
    QVERIFY2(maximized.isValid(), "the class window is shown maximised");
    ProbeSnapshot seen;
    ProbedWidget window = frame(&seen);
    const double ratio = window.devicePixelRatio();
    const QJsonObject least = window.window().value("minimumSize").toObject();
    const QSize leastOnScreen(qRound(least.value("w").toInt() * ratio), qRound(least.value("h").toInt() * ratio));
    qInfo().noquote() << "maximised at" << text(maximized) << "in the work area" << text(workArea) << "; least size"
                      << leastOnScreen << "screen pixels; device pixel ratio" << ratio;
    QVERIFY2(leastOnScreen.width() <= workArea.width() && leastOnScreen.height() <= workArea.height(),
        "the window's least size fits the work area");
    QVERIFY2(workArea.contains(maximized) && maximized.size() == workArea.size(),
        qPrintable("maximised over the work area, not " + text(maximized)));
    dump("maximised");

    // The course files come down (unpacked in the data folder), then the teacher opens the deck, turns to slide 2
    // and underlines its line.
    auto *courseFiles = m_sandbox->findChild<CourseFileScene *>();
    const QString received = m_program->dataFolder() + "/fileRecv/" + m_sandbox->account().userId + "/";
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return !courseFiles->fileIdOfType(1).isEmpty()
                         && QFile::exists(received + courseFiles->fileIdOfType(2) + "/data/pres/outline.xml")
                         && !QDir(received + courseFiles->fileIdOfType(1)).isEmpty();
                 },
                 waitMs),
        "the course files are downloaded");
    const QStringList script = LessonScriptScene::scriptLines(
        courseFiles->fileIdOfType(2), courseFiles->fileIdOfType(1), m_sandbox->joinedLesson().teacherId);
    // The deck opened, slide 2 at its first step, the three steps of the underline; its zoom and scroll.
    QVERIFY(script.size() > 9 && script.at(8).startsWith("11\t0\t0$9$") && script.at(9).startsWith("11\t0\t0$8$"));
    teacher(script.mid(0, 4));
    QVERIFY(m_program
                ->waitFor(
                    [](const ProbeSnapshot &snapshot) { return snapshot.named("courseStackedWidget").current() == 2; },
                    waitMs)
                .named("courseStackedWidget")
                .current()
        == 2);
    teacher(script.mid(4, 3));
    Underline found = underline("100 %");
    QVERIFY2(found.isValid(), "the underline of slide 2 on the screen");
    checkUnderline(found, "100 %");
    // The slide's picture lies where the board maps its points: the deck fills the area as the board does.
    {
        const ProbedWidget board = frame(&seen).isNull() ? ProbedWidget() : seen.named(QString(), "DrawBoard");
        const QRect boardOnScreen = m_program->screenRect(board);
        const QRect cake = boundsOf(display()->grab(), boardOnScreen, isCake);
        const double scale = double(boardOnScreen.width()) / deckWidth;
        const QRect expected(boardOnScreen.left() + qRound(760 * scale), boardOnScreen.top() + qRound(320 * scale),
            qRound(160 * scale), qRound(80 * scale));
        qInfo().noquote() << "the slide's cake at" << text(cake) << "where the board has it at" << text(expected);
        QVERIFY2(qAbs(cake.left() - expected.left()) <= underlineTolerance * ratio
                && qAbs(cake.right() - expected.right()) <= underlineTolerance * ratio
                && qAbs(cake.top() - expected.top()) <= underlineTolerance * ratio,
            "the deck is drawn where the board maps it");
    }
    // Zoomed to 125 %, then scrolled.
    teacher({ script.at(8) });
    QTest::qWait(1000);
    found = underline("125 %");
    QVERIFY2(found.isValid(), "the underline at 125 %");
    checkUnderline(found, "125 %");
    teacher(script.mid(9, 1));
    QTest::qWait(1000);
    found = underline("scrolled");
    QVERIFY2(found.isValid(), "the underline scrolled");
    checkUnderline(found, "scrolled");

    window = frame(&seen);
    const QStringList cut = cutTexts(seen, window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    const QStringList names = namesNotWhole(seen, window);
    QVERIFY2(names.isEmpty(), qPrintable(names.join("; ")));
    // The chat, opened by its tab: its input and its send button whole on the screen, the tool bar below them.
    QVERIFY(showChat());
    window = frame(&seen);
    const QRect inWindow(QPoint(0, 0), window.rect().size());
    for (const QString &name : QStringList { "chatTextEdit", "sendButton" }) {
        const ProbedWidget widget = seen.named(name, QString(), window);
        QVERIFY2(
            !widget.isNull() && inWindow.contains(widget.rect()) && workArea.contains(m_program->screenRect(widget)),
            qPrintable(name + " at " + text(m_program->screenRect(widget))));
    }
    const ProbedWidget toolBar = seen.named("ToolView", QString(), window);
    QVERIFY2(inWindow.contains(toolBar.rect()), qPrintable("the tool bar at " + text(toolBar.rect())));
    const QStringList cutInChat = cutTexts(seen, window);
    QVERIFY2(cutInChat.isEmpty(), qPrintable(cutInChat.join("; ")));

    // The lock: the whole screen, then the state before.
    teacher({ ScreenLockScene::lockLine(true) });
    const QRect locked = settled("fullscreen");
    qInfo().noquote() << "locked at" << text(locked);
    QVERIFY2(locked == QRect(QPoint(0, 0), display()->screenSize()), qPrintable("locked at " + text(locked)));
    dump("locked");
    teacher({ ScreenLockScene::lockLine(false) });
    const QRect unlocked = settled("maximized");
    QVERIFY2(unlocked == maximized, qPrintable("unlocked at " + text(unlocked)));
    window = frame(&seen);
    QVERIFY2(showsRestore(seen, window), "the maximise button shows the restore picture of a maximised window");

    // Restored and maximised again by the title bar's button.
    QVERIFY(clickTitleButton("maxButton"));
    const QRect normal = settled("normal");
    qInfo().noquote() << "restored at" << text(normal);
    QVERIFY2(normal.isValid() && workArea.contains(normal), qPrintable("restored at " + text(normal)));
    window = frame(&seen);
    QVERIFY2(!showsRestore(seen, window), "the maximise button shows the maximise picture of a restored window");
    // At its least size the texts are whole too.
    const QStringList cutWhenRestored = cutTexts(seen, window);
    QVERIFY2(cutWhenRestored.isEmpty(), qPrintable(cutWhenRestored.join("; ")));
    QVERIFY(showParticipants());
    window = frame(&seen);
    const QStringList namesWhenRestored = namesNotWhole(seen, window);
    QVERIFY2(namesWhenRestored.isEmpty(), qPrintable(namesWhenRestored.join("; ")));
    QVERIFY(clickTitleButton("maxButton"));
    QCOMPARE(settled("maximized"), maximized);
}

VREK_XVFB_DESKTOP_TEST_MAIN(TestClassScales)
#include "tst_classscales.moc"
