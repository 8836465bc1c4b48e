/*
 * Drives ReadCourseMessageManager, the courseware dispatch, with built slide and video messages
 * and checks three results: which signals it emits, which file it then reports as current, and
 * which as requested. initTestCase fills the shared g_courseFileHash table once, so every test
 * sees the same downloaded and pending files. Each test builds a fresh manager and, when a row
 * asks for it, opens a file first. Only then does it attach a SignalRecorder, so just the message
 * under test is recorded. formatRecord turns enum, drawing and message arguments into short text.
 * Further tests cover a download that finishes after its file was asked for, and messages that
 * arrive as text over a real classroom connection.
 */
#include "tests/support/classroomlink.h"
#include "tests/support/signalrecorder.h"
#include "tests/support/threadlog.h"
#include "vrek/container/coursefilehash.h"
#include "vrek/course/readcoursemessagemanager.h"
#include "vrek/message/tsprotocolanalysis.h"
#include "vrek/socketclientmanager.h"

#include <QtTest>

namespace {
// Files of the table: downloaded picture and HTML decks, a downloaded video and sound, a picture still coming.
const QString picture = QStringLiteral("11_1");
const QString html = QStringLiteral("12_1");
const QString video = QStringLiteral("13_1");
const QString sound = QStringLiteral("14_1");
const QString coming = QStringLiteral("15_1");
// Never put in the table, so the manager can only ask for this file and never show it.
const QString unknown = QStringLiteral("99_1");
// Marks "nothing opened" in the open column, so that row skips the first open. It is also the file
// of the open message that produces the default view.
const QString none = QStringLiteral("AAAA_A");

// The name also serves as the course type, so the extension decides which path the manager takes,
// as the rows show: pdf and jpg go the picture way, PPTX the html way, mp4 and mp3 the video way.
// Calling it again with the same id and downloaded set to true is how a pending file becomes
// present.
void addFile(const QString &fileIdAll, const QString &name, bool downloaded)
{
    UserFile file;
    file.setId(fileIdAll, "u1");
    file.setFileName(name);
    file.setCourseType(name);
    file.setDownloaded(downloaded);
    g_courseFileHash.updateUserFile(file);
}

// Formatter for SignalRecorder. For any argument type not matched below, handled stays false so
// the recorder formats the value itself. For example, a message of type 3 for 11_1 with point set
// 7 comes out as "ppt3:11_1:draw7".
QString formatRecord(const QVariant &value, bool &handled)
{
    handled = true;
    // Origins come out as the integer given in a row's from column, so a pad origin of 0 shows as
    // the trailing ",0" in signals such as signalOpenFile(11_1,0).
    if (value.userType() == qMetaTypeId<GlobalEnum::PPMFromType>())
        return QString::number(int(value.value<GlobalEnum::PPMFromType>()));
    if (value.userType() == qMetaTypeId<CtrlMessage::LateCtrlType>())
        return QString::number(quint32(value.value<CtrlMessage::LateCtrlType>()));
    if (value.userType() == qMetaTypeId<DrawSignal>())
        return "draw" + QString::number(value.value<DrawSignal>().getPointSetId());
    if (value.userType() == qMetaTypeId<PPtMessage>()) {
        const PPtMessage message = value.value<PPtMessage>();
        return QString("ppt%1:%2:draw%3")
            .arg(quint32(message.getPpmType()))
            .arg(message.getDrawControl().getFileIdAll())
            .arg(message.getDrawSignal().getPointSetId());
    }
    handled = false;
    return QString();
}

// Everything but type and file is fixed: page 4, step 2, point set 7, point (10,20) and rate 150.
// Every expected argument such as (4,2,1), (10,20,1), draw7 or 150 traces back to these values.
PPtMessage pptMessage(quint32 type, const QString &fileIdAll)
{
    PPtMessage message(static_cast<PPtMessage::PPMType>(type));
    DrawControl control;
    control.setFileIdAll(fileIdAll);
    control.setPageId(4);
    control.setStepId(2);
    message.setDrawControl(control);
    DrawSignal drawing;
    drawing.setPointSetId(7);
    message.resetDrawSignal(drawing);
    message.setPoint(QPoint(10, 20));
    message.setRate(150);
    return message;
}

// The position 3500 and the flag true reappear as the arguments of signalVideoRealTime,
// signalVideoPause and signalSetVideoState in the expected lists.
VideoCourseMessage videoMessage(quint32 type, const QString &fileIdAll)
{
    VideoCourseMessage message;
    message.setVcmType(type);
    message.setId(fileIdAll);
    message.setValue1(3500);
    message.setFlag(true);
    return message;
}
} // namespace

class TestReadCourseMessageManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pptMessages_data();
    void pptMessages();
    void defaultViewTwice();
    void openedWhenItsDownloadEnds();
    void videoMessages_data();
    void videoMessages();
    void videoOpenedWhenItsDownloadEnds();
    void fromTheClassroomServer();
};

void TestReadCourseMessageManager::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    // Only the file marked coming is not downloaded, so it is the only one of the five that is
    // asked for rather than opened.
    addFile(picture, "page.pdf", true);
    addFile(html, "deck.PPTX", true);
    addFile(video, "clip.mp4", true);
    addFile(sound, "song.mp3", true);
    addFile(coming, "later.jpg", false);
}

// Each row gives a file to open first, then a slide message by type, file and origin. It also
// lists the signals expected in order, the current file afterwards, and the prefix of a warning
// that must be logged (empty when none is expected).
void TestReadCourseMessageManager::pptMessages_data()
{
    QTest::addColumn<QString>("open"); // the file opened first, so that it is the current one
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fileIdAll");
    QTest::addColumn<int>("from");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QString>("current"); // afterwards
    QTest::addColumn<QString>("warning");

    // Returns the row by reference so that the column values can be chained onto it with <<.
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    row("0 default view") << picture << 0 << none << 1 << QStringList { "signalOpenDefaultView(1)" } << picture << "";
    row("0 picture") << none << 0 << picture << 1
                     << QStringList { "signalOpenFile(11_1,1)", "signalChangePicturePage(4,1)" } << picture << "";
    row("0 picture from the pad") << none << 0 << picture << 0
                                  << QStringList { "signalOpenFile(11_1,0)", "signalChangePicturePage(4,0)" } << picture
                                  << "";
    row("0 html") << picture << 0 << html << 1
                  << QStringList { "signalOpenFile(12_1,1)", "signalChangeHtmlStep(4,2,1)" } << html << "";
    // A file that is not here is asked for: one whose download failed is fetched again.
    row("0 still downloading") << picture << 0 << coming << 1 << QStringList { "signalFileWanted(15_1)" } << picture
                               << "";
    // A video or sound reached through a slide open emits nothing and leaves the current file as
    // it was. pptMessages still expects the requested file to become the video, because the type
    // is 0.
    row("0 video") << picture << 0 << video << 1 << QStringList() << picture << "";
    row("0 sound") << none << 0 << sound << 1 << QStringList() << none << "";
    row("0 unknown") << none << 0 << unknown << 1 << QStringList { "signalFileWanted(99_1)" } << none << "";

    // Type 1 on the shown file changes its page or step in place. On any other file it only stores
    // the page through a signalSet call, and this holds even for a file that is still downloading.
    row("1 current picture") << picture << 1 << picture << 1 << QStringList { "signalChangePicturePage(4,1)" }
                             << picture << "";
    row("1 other picture") << html << 1 << picture << 1 << QStringList { "signalSetPicturePage(11_1,4)" } << html << "";
    row("1 picture still downloading") << html << 1 << coming << 1 << QStringList { "signalSetPicturePage(15_1,4)" }
                                       << html << "";
    row("1 current html") << html << 1 << html << 2 << QStringList { "signalChangeHtmlStep(4,2,2)" } << html << "";
    row("1 other html") << picture << 1 << html << 1 << QStringList { "signalSetHtmlStep(12_1,4,2)" } << picture << "";
    row("1 video") << picture << 1 << video << 1 << QStringList() << picture << "";

    // Type 2 draws on the shown file with just the point set. A hidden file receives the whole
    // message instead, so that its stroke can be replayed later.
    row("2 current picture") << picture << 2 << picture << 1 << QStringList { "signalPictureDrawGraph(draw7,1)" }
                             << picture << "";
    row("2 current html") << html << 2 << html << 0 << QStringList { "signalHtmlDrawGraph(draw7,0)" } << html << "";
    row("2 hidden picture") << html << 2 << picture << 1 << QStringList { "signalPictureDrawGraphAll(ppt3:11_1:draw7)" }
                            << html << "";
    row("2 hidden html") << picture << 2 << html << 1 << QStringList { "signalHtmlDrawGraphAll(ppt3:12_1:draw7)" }
                         << picture << "";
    row("2 video") << picture << 2 << video << 1 << QStringList() << picture << "";

    // Type 3 always raises the late count by one, even for a video or an unknown file where
    // nothing else is emitted.
    row("3 picture") << picture << 3 << picture << 1
                     << QStringList { "signalPictureDrawGraphAll(ppt3:11_1:draw7)", "signalLateCountInc(1)" } << picture
                     << "";
    row("3 html") << picture << 3 << html << 1
                  << QStringList { "signalHtmlDrawGraphAll(ppt3:12_1:draw7)", "signalLateCountInc(1)" } << picture
                  << "";
    row("3 video counts all the same") << picture << 3 << video << 1 << QStringList { "signalLateCountInc(1)" }
                                       << picture << "";
    row("3 unknown counts all the same") << picture << 3 << unknown << 1 << QStringList { "signalLateCountInc(1)" }
                                         << picture << "";

    row("4 page id") << picture << 4 << picture << 1 << QStringList() << picture << "";
    // Board messages carry an empty file id, which is why the replay renders as "ppt7::draw7".
    // Type 7 raises the late count by three, not one.
    row("5 board page") << picture << 5 << "" << 1 << QStringList() << picture << "";
    row("6 board stroke") << picture << 6 << "" << 1 << QStringList { "signalBoardDrawGraph(draw7,1)" } << picture
                          << "";
    row("7 board replay") << picture << 7 << "" << 1
                          << QStringList { "signalBoardDrawGraphAll(ppt7::draw7)", "signalLateCountInc(3)" } << picture
                          << "";

    row("8 current picture") << picture << 8 << picture << 1 << QStringList { "signalPictureScrollAreaMove(10,20,1)" }
                             << picture << "";
    row("8 current html") << html << 8 << html << 0 << QStringList { "signalHtmlScrollAreaMove(10,20,0)" } << html
                          << "";
    // Scrolling a file that is not the shown one emits nothing and only warns. The warning is
    // matched by its prefix, since the file id follows it.
    row("8 other file") << picture << 8 << html << 1 << QStringList() << picture << "file not open! fileIdAll:";
    row("8 nothing open") << none << 8 << picture << 1 << QStringList() << none << "file not open! fileIdAll:";

    row("9 current picture") << picture << 9 << picture << 1 << QStringList { "signalChangePictureRate(150,1)" }
                             << picture << "";
    row("9 other picture") << html << 9 << picture << 1 << QStringList { "signalSetPictureRate(150)" } << html << "";
    row("9 current html") << html << 9 << html << 2 << QStringList { "signalChangeHtmlRate(150,2)" } << html << "";
    row("9 other html") << picture << 9 << html << 1 << QStringList { "signalSetHtmlRate(150)" } << picture << "";
    row("9 video") << picture << 9 << video << 1 << QStringList() << picture << "";

    // Type 10 is past every handled type, so it only warns.
    row("10 unknown type") << picture << 10 << picture << 1 << QStringList() << picture << "unknow ppmType: 10";
}

void TestReadCourseMessageManager::pptMessages()
{
    QFETCH(QString, open);
    QFETCH(int, type);
    QFETCH(QString, fileIdAll);
    QFETCH(int, from);
    QFETCH(QStringList, emitted);
    QFETCH(QString, current);
    QFETCH(QString, warning);

    ReadCourseMessageManager manager;
    // Opened with the server origin and before the recorder exists, so the signals of this open
    // are not part of the comparison.
    if (open != none)
        manager.readPPtCourseMessage(pptMessage(0, open), GlobalEnum::PPMServer);
    QCOMPARE(manager.currentFileIdAll(), open);
    // Read before the message under test, so the final check can tell whether that message changed
    // the requested file.
    const QString requested = manager.requestFileIdAll();

    SignalRecorder recorder(&manager);
    recorder.setFormatter(formatRecord);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(warning)));
    manager.readPPtCourseMessage(pptMessage(quint32(type), fileIdAll), GlobalEnum::PPMFromType(from));
    QCOMPARE(recorder.emitted(), emitted);
    QCOMPARE(manager.currentFileIdAll(), current);
    // Only an open changes the requested file, shown or not.
    QCOMPARE(manager.requestFileIdAll(), type == 0 ? fileIdAll : requested);
}

// A repeated default view is not filtered out, since it emits both times. The current file stays
// html, while the requested file becomes the one of the default-view message.
void TestReadCourseMessageManager::defaultViewTwice()
{
    ReadCourseMessageManager manager;
    manager.readPPtCourseMessage(pptMessage(0, html), GlobalEnum::PPMServer);
    SignalRecorder recorder(&manager);
    recorder.setFormatter(formatRecord);
    manager.readPPtCourseMessage(pptMessage(0, none), GlobalEnum::PPMServer);
    manager.readPPtCourseMessage(pptMessage(0, none), GlobalEnum::PPMServer);
    QCOMPARE(recorder.emitted(), QStringList({ "signalOpenDefaultView(1)", "signalOpenDefaultView(1)" }));
    QCOMPARE(manager.currentFileIdAll(), html);
    QCOMPARE(manager.requestFileIdAll(), none);
}

void TestReadCourseMessageManager::openedWhenItsDownloadEnds()
{
    const QString file = QStringLiteral("21_1");
    // Registered as pending, so the open below can only ask for it.
    addFile(file, "slides.pdf", false);
    ReadCourseMessageManager manager;
    manager.readPPtCourseMessage(pptMessage(0, picture), GlobalEnum::PPMServer);
    SignalRecorder recorder(&manager);
    recorder.setFormatter(formatRecord);
    manager.readPPtCourseMessage(pptMessage(0, file), GlobalEnum::PPMServer);
    QCOMPARE(recorder.emitted(), QStringList { "signalFileWanted(21_1)" });
    recorder.clear();

    // Another download ending opens nothing.
    manager.slotFileDownloadFinish(html);
    QCOMPARE(recorder.emitted(), QStringList());

    // Marked downloaded before the finish notice, so the file is present when the notice arrives.
    // The open then carries the server origin of the original request.
    addFile(file, "slides.pdf", true);
    manager.slotFileDownloadFinish(file);
    QCOMPARE(recorder.emitted(), QStringList { "signalOpenFile(21_1,1)" });
    QCOMPARE(manager.currentFileIdAll(), file);
    // Once shown, the same news changes nothing.
    manager.slotFileDownloadFinish(file);
    // The size stays one, so a second finish notice for a file already shown emits nothing more.
    QCOMPARE(recorder.emitted().size(), 1);
}

// Here the requested file is its own column, because a video open that cannot show still changes
// it: the pending and unknown rows keep the current file but request theirs. Type 1 pauses and
// seeks the shown video and only stores the state of any other. Type 2 does nothing.
void TestReadCourseMessageManager::videoMessages_data()
{
    QTest::addColumn<QString>("open"); // a video opened first
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fileIdAll");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("requested");

    QTest::newRow("0 video") << none << 0 << video
                             << QStringList { "signalOpenFile(13_1,1)", "signalVideoPause(true,1)",
                                    "signalVideoRealTime(3500,1)" }
                             << video << video;
    QTest::newRow("0 sound") << video << 0 << sound
                             << QStringList { "signalOpenFile(14_1,1)", "signalVideoPause(true,1)",
                                    "signalVideoRealTime(3500,1)" }
                             << sound << sound;
    QTest::newRow("0 not downloaded") << video << 0 << coming << QStringList { "signalFileWanted(15_1)" } << video
                                      << coming;
    QTest::newRow("0 unknown") << none << 0 << unknown << QStringList { "signalFileWanted(99_1)" } << none << unknown;
    QTest::newRow("1 current") << video << 1 << video
                               << QStringList { "signalVideoPause(true,1)", "signalVideoRealTime(3500,1)" } << video
                               << video;
    QTest::newRow("1 other") << video << 1 << sound << QStringList { "signalSetVideoState(14_1,3500,true)" } << video
                             << video;
    QTest::newRow("2 unknown type") << video << 2 << video << QStringList() << video << video;
}

void TestReadCourseMessageManager::videoMessages()
{
    QFETCH(QString, open);
    QFETCH(int, type);
    QFETCH(QString, fileIdAll);
    QFETCH(QStringList, emitted);
    QFETCH(QString, current);
    QFETCH(QString, requested);

    ReadCourseMessageManager manager;
    if (open != none)
        manager.readVideoCourseMessage(videoMessage(0, open), GlobalEnum::PPMServer);
    QCOMPARE(manager.currentFileIdAll(), open);
    SignalRecorder recorder(&manager);
    recorder.setFormatter(formatRecord);
    // Every message comes from the server, which is why every expected signal ends with the origin
    // 1.
    manager.readVideoCourseMessage(videoMessage(quint32(type), fileIdAll), GlobalEnum::PPMServer);
    QCOMPARE(recorder.emitted(), emitted);
    QCOMPARE(manager.currentFileIdAll(), current);
    QCOMPARE(manager.requestFileIdAll(), requested);
}

void TestReadCourseMessageManager::videoOpenedWhenItsDownloadEnds()
{
    const QString file = QStringLiteral("22_1");
    // No file is opened before, so the first and only open is one that has to wait for the
    // download.
    addFile(file, "film.avi", false);
    ReadCourseMessageManager manager;
    SignalRecorder recorder(&manager);
    recorder.setFormatter(formatRecord);
    manager.readVideoCourseMessage(videoMessage(0, file), GlobalEnum::PPMServer);
    QCOMPARE(recorder.emitted(), QStringList { "signalFileWanted(22_1)" });
    recorder.clear();
    addFile(file, "film.avi", true);
    manager.slotFileDownloadFinish(file);
    // Only the open is emitted when the download ends: no pause or position signals follow it,
    // unlike a direct open of a present video.
    QCOMPARE(recorder.emitted(), QStringList { "signalOpenFile(22_1,1)" });
}

// The classroom connection parses the forwarded texts; the dispatch receives them with the server's origin.
void TestReadCourseMessageManager::fromTheClassroomServer()
{
    // One connection for this test. The manager's slots are wired to the link's parser below, as
    // the application would wire them.
    ClassroomLink link(false);
    QVERIFY(link.connectToServer());
    ReadCourseMessageManager manager;
    connect(link.manager(), &SocketClientManager::readPPtMessage, &manager,
        &ReadCourseMessageManager::readPPtCourseMessage);
    connect(link.manager(), &SocketClientManager::readVideoCourseMessage, &manager,
        &ReadCourseMessageManager::readVideoCourseMessage);
    SignalRecorder recorder(&manager);
    recorder.setFormatter(formatRecord);

    QStringList lines;
    // An open and then a page change for the same html deck, encoded by the protocol code itself,
    // so parsing is exercised on real output.
    for (quint32 type : { 0u, 1u }) {
        QString text;
        QVERIFY(TSProtocolAnalysis::sendPPtMessage(pptMessage(type, html), text));
        lines << "11\t0\t" + text;
    }
    QString text;
    QVERIFY(TSProtocolAnalysis::sendVideoCourseMessage(videoMessage(1, video), text));
    lines << "11\t0\t" + text;
    // All three lines go out in one send. The expected list relies on their order being kept: the
    // open emits both its open and its step, and the page change repeats the step.
    link.server().sendLines(lines);

    const QStringList expected { "signalOpenFile(12_1,1)", "signalChangeHtmlStep(4,2,1)", "signalChangeHtmlStep(4,2,1)",
        "signalSetVideoState(13_1,3500,true)" };
    // Delivery crosses the socket thread and the event loop, so the list is polled for up to 10 s
    // instead of being compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.emitted(), expected, 10000);
}

QTEST_GUILESS_MAIN(TestReadCourseMessageManager)
#include "tst_readcoursemessagemanager.moc"
