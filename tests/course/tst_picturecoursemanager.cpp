/*
 * Tests PictureCourseManager on picture folders written into a temporary session directory, with a
 * real classroom link whose forwarded lines are read back through classLines. initTestCase
 * connects the link once and writes the shared three-page deck. init builds a fresh board, label
 * and manager for each test in the lecturer's role, spies on the manager's outgoing messages and
 * clears the link; cleanup undoes this. The tests cover page order, decoding by content, refused
 * opens and their warnings, page turns and their messages, display scaling and zoom, and the late
 * joiner's messages.
 */
#include "tests/course/coursewaretest.h"
#include "tests/support/threadlog.h"
#include "vrek/course/courseislect.h"
#include "vrek/course/picturecoursemanager.h"
#include "vrek/paint/drawboard.h"
#include "vrek/paint/graphset.h"
#include "vrek/socketclientmanager.h"

#include <QBuffer>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace CoursewareTest;

namespace {
// The shared deck's pages are written out of order. Sorted, page_1 is 200 x 275, page_2 is 400 x
// 550 and page_10 is 800 x 600.
const QString deckId = QStringLiteral("7001_1");
} // namespace

// The picture courseware manager on received folders of our own, with a real classroom connection.
class TestPictureCourseManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pagesInNumberOrder();
    void picturesDecodedByTheirFirstBytes_data();
    void picturesDecodedByTheirFirstBytes();
    void openFailures();
    void theSamePageAgainResends();
    void pagesTurnAtTheEdges();
    void afterARefusedOpenNothingIndexesOutside();
    void everyPageTakesTheFirstPagesProportions();
    void serverRateShowsInTheZoomBoxAndAlwaysFits();
    void lateJoinerGetsTheFileAndTheZoom();
    void aRememberedPageBeyondTheFileOpensTheFirst();

private:
    // The link's forwarded lines since the last clear.
    QStringList classLines() const { return m_link->forwards(); }

    Session *m_session = nullptr;
    TempWorkDir *m_dir = nullptr;
    ClassroomLink *m_link = nullptr;
    DrawBoard *m_board = nullptr;
    QLabel *m_label = nullptr;
    PictureCourseManager *m_manager = nullptr;
    // Records every message the manager emits through signalSendPPtMessageOut, including those
    // that never reach the link.
    QSignalSpy *m_pad = nullptr;
};

void TestPictureCourseManager::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    m_session = new Session;
    m_dir = &m_session->dir;
    m_link = &m_session->link;
    QVERIFY(m_link->connectToServer());
    QVERIFY(writePictureDeck(*m_dir, deckId, { "page_2.jpg", "page_10.jpg", "page_1.jpg" },
        { QSize(400, 550), QSize(800, 600), QSize(200, 275) }));
}

void TestPictureCourseManager::cleanupTestCase()
{
    delete m_session;
}

void TestPictureCourseManager::init()
{
    g_userType = 0;
    courseIsLect = true;
    m_board = new DrawBoard;
    m_label = new QLabel;
    m_manager = new PictureCourseManager(m_board, m_label);
    m_pad = new QSignalSpy(m_manager, &PictureCourseManager::signalSendPPtMessageOut);
    // Clearing the link here means each test sees only the lines it produced itself.
    m_link->clear();
}

void TestPictureCourseManager::cleanup()
{
    delete m_pad;
    delete m_manager;
    delete m_label;
    delete m_board;
    // Reset so that the lecturer role set in init does not outlast the test.
    courseIsLect = false;
}

void TestPictureCourseManager::pagesInNumberOrder()
{
    const QString folder = QStringLiteral("order");
    for (const char *name : { "page_2.jpg", "page_10.jpg", "page_1.jpg", "Cover.jpg", "a_b_3.png", "x_07.jpg" })
        QVERIFY(m_dir->writeFile(folder + "/" + name, "x"));
    QVERIFY(QDir().mkpath(m_dir->filePath(folder + "/page_0")));
    QStringList names;
    for (const QString &path : PictureCourseManager::listPictures(m_dir->filePath(folder)))
        names << QFileInfo(path).fileName();
    // The expected order goes by the number after the last underscore, read as a number (07 as 7,
    // 10 after 3). Cover.jpg, which has no number, comes first, and the page_0 directory is left
    // out.
    QCOMPARE(names, QStringList({ "Cover.jpg", "page_1.jpg", "page_2.jpg", "a_b_3.png", "x_07.jpg", "page_10.jpg" }));
}

void TestPictureCourseManager::picturesDecodedByTheirFirstBytes_data()
{
    QTest::addColumn<QString>("name");
    // The image-writer format for the bytes; "broken" and an empty value are special rows.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("loads");
    QTest::newRow("a JPEG") << "one.jpg" << QByteArray("JPG") << true;
    QTest::newRow("a PNG named .jpg") << "two.jpg" << QByteArray("PNG") << true;
    QTest::newRow("a BMP: by the reader's choice") << "three.bmp" << QByteArray("BMP") << true;
    QTest::newRow("a JPEG head with a broken body") << "four.jpg" << QByteArray("broken") << false;
    QTest::newRow("an empty file") << "five.jpg" << QByteArray() << false;
}

void TestPictureCourseManager::picturesDecodedByTheirFirstBytes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(bool, loads);
    QByteArray bytes;
    if (format == "broken") {
        bytes = QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(40, 'x');
    } else if (!format.isEmpty()) {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Saved in the row's format under the row's name, so two.jpg holds PNG bytes and loading
        // must go by the content.
        QVERIFY(image.save(&buffer, format.constData()));
    }
    QVERIFY(m_dir->writeFile("decode/" + name, bytes));
    // Pre-sized to 5 x 5 so the empty-file row can show that a failed load leaves the image
    // untouched; the broken row's size is not checked.
    QImage picture(5, 5, QImage::Format_RGB32);
    QCOMPARE(PictureCourseManager::loadPicture(m_dir->filePath("decode/" + name), picture), loads);
    if (loads)
        QCOMPARE(picture.size(), QSize(30, 20));
    else if (format.isEmpty())
        QCOMPARE(picture.size(), QSize(5, 5));
}

void TestPictureCourseManager::openFailures()
{
    QVERIFY(QDir().mkpath(m_dir->filePath("fileRecv/u1/7002_1")));
    QTest::ignoreMessage(QtWarningMsg, "pictureFileList = 0!");
    QVERIFY(!m_manager->openPictureFile("7002_1", GlobalEnum::PPMLocal));
    QVERIFY(m_dir->writeFile("fileRecv/u1/7003_1/page_1.jpg", "no picture"));
    QTest::ignoreMessage(QtWarningMsg, "pictureSize = 0!");
    QVERIFY(!m_manager->openPictureFile("7003_1", GlobalEnum::PPMLocal));
    QTest::ignoreMessage(QtWarningMsg, "pictureFileList = 0!");
    QVERIFY(!m_manager->openPictureFile("7404_1", GlobalEnum::PPMLocal));
    QVERIFY(classLines().isEmpty());
    QCOMPARE(m_pad->count(), 0);
}

void TestPictureCourseManager::theSamePageAgainResends()
{
    QVERIFY(m_manager->openPictureFile(deckId, GlobalEnum::PPMServer));
    m_manager->slotDrawGraphIn(step(DrawSignal::Line, 2, 0), GlobalEnum::PPMServer);
    GraphSet *layer = m_board->graphSet();
    m_link->clear();
    for (int i = 0; i < 2; ++i)
        QVERIFY(m_manager->changePicturePage(0, GlobalEnum::PPMLocal));
    // The number after the id follows the page turned to, and the last number, 3, is the deck's
    // page count.
    const QString line = classLine("0$1$" + deckId + ":0:0:3");
    QCOMPARE(classLines(), QStringList({ line, line }));
    // Both turns keep the same layer object and its one shape, so turning to the shown page does
    // not clear drawings.
    QCOMPARE(m_board->graphSet(), layer);
    QCOMPARE(shapeCount(layer), 1);
}

void TestPictureCourseManager::pagesTurnAtTheEdges()
{
    QVERIFY(m_manager->openPictureFile(deckId, GlobalEnum::PPMServer));
    m_link->clear();
    m_pad->clear();
    // Starting at page 0, the front turn fails, two next turns reach page 2, a third fails, and
    // the server's front turn brings the page back to 1.
    QVERIFY(!m_manager->frontPicturePage(GlobalEnum::PPMLocal));
    QVERIFY(m_manager->nextPicturePage(GlobalEnum::PPMLocal));
    QVERIFY(m_manager->nextPicturePage(GlobalEnum::PPMLocal));
    QVERIFY(!m_manager->nextPicturePage(GlobalEnum::PPMLocal));
    QVERIFY(m_manager->frontPicturePage(GlobalEnum::PPMServer));
    QCOMPARE(m_manager->getPageId(), 1);
    QCOMPARE(
        classLines(), QStringList({ classLine("0$1$" + deckId + ":1:0:3"), classLine("0$1$" + deckId + ":2:0:3") }));
    // The server's turn goes to the pad only, the page box untouched by the arrows.
    QCOMPARE(m_pad->count(), 3);
    // Valid ids run from 0 to 2, so page 3 is refused with this warning.
    QTest::ignoreMessage(QtWarningMsg, "PictureCourseManager::changePicturePage pageId: 3 pageCount: 3");
    QVERIFY(!m_manager->changePicturePage(3, GlobalEnum::PPMLocal));
    QSignalSpy pageBox(m_manager, &PictureCourseManager::signalSetPageCombox);
    QVERIFY(m_manager->changePicturePage(2, GlobalEnum::PPMServer));
    // A server change emits the page box signal once, with the page and the count.
    QCOMPARE(pageBox.count(), 1);
    QCOMPARE(pageBox.first(), (QList<QVariant> { 2, 3 }));
}

void TestPictureCourseManager::afterARefusedOpenNothingIndexesOutside()
{
    // After the refused open the manager has no file. Turns fail with a warning, page 0 is refused
    // against a count of 0, and closing still returns true. A resize and a rate change succeed
    // without a file, and nothing reaches the link.
    QVERIFY(m_manager->openPictureFile(deckId, GlobalEnum::PPMServer));
    QVERIFY(m_manager->changePicturePage(2, GlobalEnum::PPMServer));
    QVERIFY(QDir().mkpath(m_dir->filePath("fileRecv/u1/7005_1")));
    QTest::ignoreMessage(QtWarningMsg, "pictureFileList = 0!");
    QVERIFY(!m_manager->openPictureFile("7005_1", GlobalEnum::PPMServer));
    m_link->clear();
    m_pad->clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^no picture file open!"));
    QVERIFY(!m_manager->frontPicturePage(GlobalEnum::PPMLocal));
    QVERIFY(!m_manager->nextPicturePage(GlobalEnum::PPMLocal));
    QTest::ignoreMessage(QtWarningMsg, "PictureCourseManager::changePicturePage pageId: 0 pageCount: 0");
    QVERIFY(!m_manager->changePicturePage(0, GlobalEnum::PPMServer));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^no picture file open!"));
    QVERIFY(m_manager->closePictureFile());
    m_manager->slotCenterWidgetResize(QSize(600, 600));
    QVERIFY(m_manager->changePictureRate(150, GlobalEnum::PPMServer));
    QVERIFY(classLines().isEmpty());
    // A good folder opens again at the page it was left at.
    QVERIFY(m_manager->openPictureFile(deckId, GlobalEnum::PPMServer));
    QCOMPARE(m_manager->getPageId(), 2);
}

void TestPictureCourseManager::everyPageTakesTheFirstPagesProportions()
{
    QSignalSpy spacer(m_manager, &PictureCourseManager::signalCenterSpacerChange);
    m_manager->slotCenterWidgetResize(QSize(800, 800));
    // A resize before any file is open emits no spacer change.
    QCOMPARE(spacer.count(), 0);
    QVERIFY(m_manager->openPictureFile(deckId, GlobalEnum::PPMServer));
    m_manager->slotCenterWidgetResize(QSize(800, 1100));
    // page_1 is 200 x 275: fitted by the width, 4.0.
    QCOMPARE(spacer.last().at(1).toSize(), QSize(800, 1100));
    QCOMPARE(m_manager->displayScale(), 4.0);
    for (int page : { 1, 2 }) {
        // Pages 1 and 2 are drawn at the first page's 800 x 1100, even though page_10 is 800 x
        // 600.
        QVERIFY(m_manager->changePicturePage(page, GlobalEnum::PPMServer));
        QCOMPARE(m_label->pixmap(Qt::ReturnByValue).size(), QSize(800, 1100));
    }
    // page_10 is 800 x 600 and stretched: its picture is shown, not the first one's.
    const QImage shown = m_label->pixmap(Qt::ReturnByValue).toImage();
    QImage last;
    QVERIFY(PictureCourseManager::loadPicture(m_manager->pictureList().at(2), last));
    QCOMPARE(last.size(), QSize(800, 600));
    // Compares hues at the vertical middle of each image (550 of 1100, 300 of 600), within 20
    // degrees.
    QVERIFY(qAbs(QColor(shown.pixel(400, 550)).hue() - QColor(last.pixel(400, 300)).hue()) < 20);
}

void TestPictureCourseManager::serverRateShowsInTheZoomBoxAndAlwaysFits()
{
    QVERIFY(m_manager->openPictureFile(deckId, GlobalEnum::PPMServer));
    // The centre area is set to exactly twice page_1's 200 x 275.
    m_manager->slotCenterWidgetResize(QSize(400, 550));
    QSignalSpy zoomBox(m_manager, &PictureCourseManager::signalSetRateCombox);
    QSignalSpy spacer(m_manager, &PictureCourseManager::signalCenterSpacerChange);
    QVERIFY(m_manager->changePictureRate(175, GlobalEnum::PPMServer));
    QCOMPARE(zoomBox.first().first().toDouble(), 1.75);
    // 400 x 1.75 = 700 and 550 x 1.75 = 962.5, which becomes 963.
    QCOMPARE(spacer.last().at(1).toSize(), QSize(700, 963));
    QVERIFY(m_manager->changePictureRate(100000, GlobalEnum::PPMServer));
    // The spacer stops at 1600 x 2200, four times the 400 x 550 fit, while rate() still reports
    // the 100000 it was given.
    QCOMPARE(spacer.last().at(1).toSize(), QSize(1600, 2200));
    QCOMPARE(m_manager->rate(), 100000);
}

void TestPictureCourseManager::lateJoinerGetsTheFileAndTheZoom()
{
    QVERIFY(m_manager->openPictureFile(deckId, GlobalEnum::PPMServer));
    QVERIFY(m_manager->changePicturePage(1, GlobalEnum::PPMServer));
    QVERIFY(m_manager->changePictureRate(150, GlobalEnum::PPMServer));
    m_link->clear();
    // The late joiner u9 gets two personal lines: one opening the deck at page 1, then one
    // carrying the page and the 150 rate after "@".
    m_manager->slotSendPictureLate("u9");
    QCOMPARE(classLines(),
        QStringList(
            { personalLine("u9", "0$0$" + deckId + ":1:0:3"), personalLine("u9", "0$9$" + deckId + ":1:0:3@150") }));
    // A file that is not shown only keeps what it is told.
    m_manager->slotSetPicturePage("7009_1", 2);
    QCOMPARE(m_manager->fileGraphSetHash().selectPageId("7009_1"), 2u);
    m_manager->slotSetPictureRate(80);
    QCOMPARE(m_manager->rate(), 80);
}

void TestPictureCourseManager::aRememberedPageBeyondTheFileOpensTheFirst()
{
    // Remembers page 7 for a deck of only 3 pages before opening it.
    m_manager->slotSetPicturePage(deckId, 7);
    QTest::ignoreMessage(QtWarningMsg, "the remembered pageId error! pageId: 7 pageCount: 3");
    QVERIFY(m_manager->openPictureFile(deckId, GlobalEnum::PPMServer));
    QCOMPARE(m_manager->getPageId(), 0);
    // The first message emitted on opening names page 0, not the remembered 7, and the next turn
    // continues from there.
    QCOMPARE(text(m_pad->first().first().value<PPtMessage>()), "0$0$" + deckId + ":0:0:3");
    QVERIFY(m_manager->nextPicturePage(GlobalEnum::PPMLocal));
    QCOMPARE(m_manager->getPageId(), 1);
}

QTEST_MAIN(TestPictureCourseManager)
#include "tst_picturecoursemanager.moc"
