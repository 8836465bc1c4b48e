// The course video page offscreen over a real clip played by libVLC: the time text, the slider held and let go,
// the back, forward and pause buttons, controls held disabled, the reset on stop and the restart at the end.
#include "tests/support/classroomlink.h"
#include "tests/support/mediaclip.h"
#include "tests/support/namedchild.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "vrek/course/courseislect.h"
#include "vrek/course/videocoursemanager.h"
#include "vrek/course/videocourseview.h"
#include "vrek/utils/globalvalue.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QtTest>

namespace {
// Bound in milliseconds on each wait in this file, whether a spy wait, a polling loop or a QTRY
// macro, so a player that never reports fails the case instead of hanging it.
constexpr int waitMs = 20000;
// Name of the clip folder made under fileRecv/S1. It is passed to openVideoFile and also used to
// pick this clip's forwards out of everything the link recorded.
const QString video = QStringLiteral("vv001_1");
} // namespace

// QtTest runs the private slots in declared order and calls init before each one. So every case
// starts with courseIsLect set to true and the link's record of forwards empty.
class TestVideoCourseView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void timeToString_data();
    void timeToString();
    void form();
    void openShowsTheNameOnlyOnSuccess();
    void heldSliderSeeksOnceOnRelease();
    void backAndForwardStayWithinTheVideo();
    void pauseButtonWaitsForThePlayer();
    void disabledControlsStayDisabled();
    void stopResetsTimeAndSlider();
    void endStartsAgain();

private:
    // Opens the clip and waits until it plays with its length known.
    bool openAndPlay(VideoCourseView &view);
    // Keeps only the recorded forwards containing a tab followed by this clip's 5$1$ prefix, so
    // other traffic on the link does not change the counts the cases compare.
    QStringList stateForwards() const;

    // Checked valid in initTestCase before the clip's relative folder is made.
    TempWorkDir m_work;
    // Created and connected once in initTestCase and deleted in cleanupTestCase. Every case shares
    // it, so its record is cleared in init and again just before each counted action.
    ClassroomLink *m_link = nullptr;
};

void TestVideoCourseView::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    QVERIFY(m_work.isValid());
    // The folder built below uses the same S1 user id and the clip name. That is where a
    // successful open finds the clip; openShowsTheNameOnlyOnSuccess shows that a name with no such
    // folder fails.
    g_userId = "S1";
    g_classId = "C1";
    const QString folder = QString("fileRecv/S1/%1").arg(video);
    QVERIFY(QDir().mkpath(folder));
    MediaClip clip;
    // Six seconds gives openAndPlay a length above its 5000 ms threshold, and lets endStartsAgain
    // reach the end soon after its seek.
    clip.seconds = 6;
    QVERIFY(clip.make(folder + "/clip.mp4"));
    m_link = new ClassroomLink;
    QVERIFY(m_link->connectToServer());
}

void TestVideoCourseView::cleanupTestCase()
{
    delete m_link;
}

void TestVideoCourseView::init()
{
    // Reset before each case so no case inherits a value another case left in this global.
    courseIsLect = true;
    m_link->clear();
}

bool TestVideoCourseView::openAndPlay(VideoCourseView &view)
{
    // Made before the open, so a playing signal emitted during or right after openVideoFile is not
    // missed.
    QSignalSpy playing(view.manager(), &VideoCourseManager::signalMediaPlayerPlaying);
    if (!view.openVideoFile(video, QString::fromUtf8("分数动画.mp4"), GlobalEnum::PPMServer))
        return false;
    if (!playing.wait(waitMs))
        return false;
    QElapsedTimer clock;
    clock.start();
    auto *slider = namedChild<QSlider>(view, "videoTimeHorizontalSlider");
    // Playing can be reported before the length is known. The slider maximum is in milliseconds
    // (4000 shows 00:00:04), so this polls until it reaches 5000 for the 6 s clip, or until waitMs
    // passes.
    while (slider->maximum() < 5000 && clock.elapsed() < waitMs)
        QTest::qWait(10);
    return slider->maximum() >= 5000;
}

QStringList TestVideoCourseView::stateForwards() const
{
    return m_link->forwards().filter(QString("\t5$1$%1:").arg(video));
}

void TestVideoCourseView::timeToString_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00:00";
    QTest::newRow("65 s") << 65000 << "00:01:05";
    // 65999 ms gives 00:01:05: the leftover 999 ms is dropped, not rounded up to 00:01:06.
    QTest::newRow("part of a second") << 65999 << "00:01:05";
    QTest::newRow("one hour") << 3600000 << "01:00:00";
    // 3723000 ms is 3600000 for one hour, plus 120000 for two minutes, plus 3000 for three
    // seconds.
    QTest::newRow("1 h 2 min 3 s") << 3723000 << "01:02:03";
}

void TestVideoCourseView::timeToString()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(VideoCourseView::timeToString(ms), text);
}

void TestVideoCourseView::form()
{
    VideoCourseView view;
    QCOMPARE(view.objectName(), QString("VideoCourseView"));
    QCOMPARE(namedChild<QLabel>(view, "videoRealTimelineLabel")->text(), QString("00:00:00"));
    QCOMPARE(namedChild<QLabel>(view, "videoTotalTimelineLabel")->text(), QString("00:00:00"));
    QCOMPARE(namedChild<QLabel>(view, "videoTitleLabel")->text(), QString());
    QCOMPARE(namedChild<QSlider>(view, "videoTimeHorizontalSlider")->maximum(), 0);
    QCOMPARE(namedChild<QPushButton>(view, "videoControlBackButton")->size(), QSize(44, 30));
    QCOMPARE(namedChild<QPushButton>(view, "videoControlPauseButton")->size(), QSize(32, 32));
    QVERIFY(namedChild<QPushButton>(view, "videoControlPauseButton")->styleSheet().contains("videopause.png"));
    auto *maximize = namedChild<QPushButton>(view, "videoControlMaximizeButton");
    QVERIFY(maximize->isCheckable());
    // The button is hidden but still checkable, and toggle() works on a hidden button, so the
    // signal can be checked offscreen.
    QVERIFY(maximize->isHidden());
    QSignalSpy toggled(&view, &VideoCourseView::signalMaximizeButtonToggled);
    maximize->toggle();
    QCOMPARE(toggled.size(), 1);
    // StackAll shows every widget in the layout at once, instead of only the current one.
    QCOMPARE(view.stackedLayout()->stackingMode(), QStackedLayout::StackAll);
    QCOMPARE(view.stackedLayout()->parentWidget(), namedChild<QWidget>(view, "videoWidget"));
}

void TestVideoCourseView::openShowsTheNameOnlyOnSuccess()
{
    VideoCourseView view;
    auto *title = namedChild<QLabel>(view, "videoTitleLabel");
    QVERIFY(view.openVideoFile(video, "first.mp4", GlobalEnum::PPMServer));
    QCOMPARE(title->text(), QString("first.mp4"));
    // The first clip is stopped before the failing open, so the last check shows only what the
    // failed open left behind.
    view.stopVideo();
    // Registered before the call, because ignoreMessage only covers messages emitted after it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^file not exists!"));
    QVERIFY(!view.openVideoFile("none01_1", "second.mp4", GlobalEnum::PPMServer));
    QCOMPARE(title->text(), QString("first.mp4"));
}

void TestVideoCourseView::heldSliderSeeksOnceOnRelease()
{
    VideoCourseView view;
    QVERIFY(openAndPlay(view));
    auto *slider = namedChild<QSlider>(view, "videoTimeHorizontalSlider");
    auto *label = namedChild<QLabel>(view, "videoRealTimelineLabel");
    // Cleared after openAndPlay, so only forwards caused by the drag are counted.
    m_link->clear();

    // While the slider is held, moving it updates the time text but sends nothing. Passing through
    // 2000 and stopping at 4000 shows 00:00:04.
    slider->setSliderDown(true);
    slider->setSliderPosition(2000);
    slider->setSliderPosition(4000);
    QCOMPARE(label->text(), QString("00:00:04"));
    // Time reports leave the held display alone: the view heard them before the spy did.
    QSignalSpy reports(view.manager(), &VideoCourseManager::signalMediaPlayerTimeChanged);
    QVERIFY(reports.wait(waitMs));
    // Two waits make sure at least two reports arrived while the slider was held.
    QVERIFY(reports.wait(waitMs));
    QCOMPARE(label->text(), QString("00:00:04"));
    QCOMPARE(slider->value(), 4000);
    QVERIFY(stateForwards().isEmpty());

    // Releasing sends exactly one forward, carrying the last held position 4000 and not the 2000
    // passed on the way.
    slider->setSliderDown(false);
    QCOMPARE(stateForwards().size(), 1);
    QVERIFY(stateForwards().first().contains(QString("5$1$%1:4000:").arg(video)));
    // The player itself reaches the released position, so the release also seeks.
    QTRY_VERIFY_WITH_TIMEOUT(view.manager()->player()->position() >= 4000, waitMs);
    // The time reports after the seek move the slider and send nothing.
    reports.clear();
    QVERIFY(reports.wait(waitMs));
    QVERIFY(reports.wait(waitMs));
    QVERIFY(slider->value() >= 4000);
    QCOMPARE(stateForwards().size(), 1);
}

void TestVideoCourseView::backAndForwardStayWithinTheVideo()
{
    VideoCourseView view;
    QVERIFY(openAndPlay(view));
    // Read before the clicks, because each forward compared below ends with this length.
    const int length = view.manager()->getVideoLength();
    m_link->clear();
    // Within the first 15 s: to the start; forward from there: to the end.
    QTest::mouseClick(namedChild<QPushButton>(view, "videoControlBackButton"), Qt::LeftButton);
    // time() changes as soon as the click is handled, without waiting for a report from the
    // player, so these comparisons need no wait.
    QCOMPARE(view.manager()->time(), qint64(0));
    QTest::mouseClick(namedChild<QPushButton>(view, "videoControlForwardButton"), Qt::LeftButton);
    QCOMPARE(view.manager()->time(), qint64(length));
    const QStringList sent = stateForwards();
    QCOMPARE(sent.size(), 2);
    // Each forward carries the new position and then the length: 0 and length after back, then
    // length twice after forward.
    QVERIFY(sent.at(0).contains(QString("5$1$%1:0:%2:").arg(video).arg(length)));
    QVERIFY(sent.at(1).contains(QString("5$1$%1:%2:%2:").arg(video).arg(length)));
}

void TestVideoCourseView::pauseButtonWaitsForThePlayer()
{
    VideoCourseView view;
    QVERIFY(openAndPlay(view));
    auto *pause = namedChild<QPushButton>(view, "videoControlPauseButton");
    QVERIFY(pause->isEnabled());
    QSignalSpy paused(view.manager(), &VideoCourseManager::signalMediaPlayerPaused);
    QTest::mouseClick(pause, Qt::LeftButton);
    // The click disables the button until the player reports the pause. The button is enabled
    // again, with the play icon, only after signalMediaPlayerPaused.
    QVERIFY(!pause->isEnabled());
    QVERIFY(paused.wait(waitMs));
    QVERIFY(pause->isEnabled());
    QVERIFY(pause->styleSheet().contains("videoplay.png"));

    // The player already goes where the click asks (a pause from the class not yet reported): no report will
    // come, so the button is not held.
    QSignalSpy playing(view.manager(), &VideoCourseManager::signalMediaPlayerPlaying);
    // Resuming through the manager leaves the button showing play while the player is already
    // asked to play.
    QVERIFY(view.manager()->setVideoPause(false, GlobalEnum::PPMServer));
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(pause->isEnabled());
    QVERIFY(playing.wait(waitMs));
    QVERIFY(pause->styleSheet().contains("videopause.png"));
}

void TestVideoCourseView::disabledControlsStayDisabled()
{
    VideoCourseView view;
    // Disabled before opening, so the case checks that the playing and paused reports do not
    // enable the controls again.
    view.setControlEnabled(false);
    const QList<QWidget *> controls { namedChild<QWidget>(view, "videoControlBackButton"),
        namedChild<QWidget>(view, "videoControlForwardButton"), namedChild<QWidget>(view, "videoControlPauseButton"),
        namedChild<QWidget>(view, "videoTimeHorizontalSlider") };
    QVERIFY(openAndPlay(view));
    QSignalSpy paused(view.manager(), &VideoCourseManager::signalMediaPlayerPaused);
    QVERIFY(view.manager()->setVideoPause(true, GlobalEnum::PPMServer));
    QVERIFY(paused.wait(waitMs));
    for (QWidget *control : controls)
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    // Only setControlEnabled(true) brings all four controls back.
    view.setControlEnabled(true);
    for (QWidget *control : controls)
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
}

void TestVideoCourseView::stopResetsTimeAndSlider()
{
    VideoCourseView view;
    QVERIFY(openAndPlay(view));
    auto *now = namedChild<QLabel>(view, "videoRealTimelineLabel");
    // Waits until playback has moved the current time text off zero, so the reset after stopVideo
    // is visible.
    QTRY_VERIFY_WITH_TIMEOUT(now->text() != "00:00:00", waitMs);
    // A 6 s clip shows 00:00:05 or 00:00:06 depending on the length reported, so only the prefix
    // is checked.
    QVERIFY(namedChild<QLabel>(view, "videoTotalTimelineLabel")->text().startsWith("00:00:0"));
    view.stopVideo();
    QCOMPARE(now->text(), QString("00:00:00"));
    QCOMPARE(namedChild<QLabel>(view, "videoTotalTimelineLabel")->text(), QString("00:00:00"));
    QCOMPARE(namedChild<QSlider>(view, "videoTimeHorizontalSlider")->maximum(), 0);
    // Stopping also releases the manager's picture widget, along with resetting both labels and
    // the slider maximum.
    QVERIFY(!view.manager()->videoWidget());
}

void TestVideoCourseView::endStartsAgain()
{
    VideoCourseView view;
    QVERIFY(openAndPlay(view));
    VideoCourseManager *manager = view.manager();
    QSignalSpy ended(manager, &VideoCourseManager::signalMediaPlayerEndReached);
    QSignalSpy playing(manager, &VideoCourseManager::signalMediaPlayerPlaying);
    // Seeks to 800 ms before the end, about 5200 for a 6000 ms clip, so the end arrives quickly.
    QVERIFY(manager->setVideoRealTime(manager->getVideoLength() - 800, GlobalEnum::PPMServer));
    QVERIFY(ended.wait(waitMs));
    // Without a click it plays again from the start, in a new picture widget.
    QTRY_VERIFY_WITH_TIMEOUT(playing.size() >= 1, waitMs);
    QVERIFY(manager->videoWidget());
    // The new picture widget replaces the old one in the layout instead of being added beside it,
    // so the count stays at 1.
    QCOMPARE(view.stackedLayout()->count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(manager->player()->state() == VlcPlayer::Playing, waitMs);
    // A position under 3000 ms shows playback began again near the start, rather than carrying on
    // from the end.
    QVERIFY(manager->player()->position() < 3000);
}

QTEST_MAIN(TestVideoCourseView)
#include "tst_videocourseview.moc"
