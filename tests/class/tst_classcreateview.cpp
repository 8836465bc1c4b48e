/*
 * Qt Test cases for ClassCreateView, the form that builds a course-creation request from a chosen
 * class, a name, a start date and time and a length. Some tests drive the view's slots directly
 * with a fixed clock. Others connect a real SocketClientManager to a FakeClassroomServer and
 * exchange tab-separated lines prefixed "22" (class list) and "26" (create) over it. The view
 * depends on the globals g_userId, g_classStartCount and g_socketClientManager. init resets the
 * first two before every test, and connectToServer sets the third, which cleanup clears before
 * deleting the manager and the server.
 */
#include "tests/support/fakeclassroomserver.h"
#include "tests/support/threadlog.h"
#include "vrek/class/classcreateview.h"
#include "vrek/socketclientmanager.h"
#include "vrek/utils/globalvalue.h"

#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Class list the fake server sends after a "22\t" prefix. The second entry's fields (id 32,
// gradeType 4, subjectType 2, classType 0) are what the request test expects to find in the create
// request after it picks index 1.
const QString subjectsJson = R"([{"id":"31","classCode":"c31","className":"三年级二班","gradeType":"3",)"
                             R"("schoolType":"1","subjectType":"7","classType":4},)"
                             R"({"id":"32","classCode":"c32","className":"四年级一班","gradeType":"4",)"
                             R"("schoolType":"1","subjectType":"2","classType":0}])";

// Finds a descendant widget by object name; findChild searches recursively by default. qFatal
// aborts the whole run instead of returning null, so callers dereference the result directly.
template<typename T>
T *child(const QWidget &view, const char *name)
{
    T *found = view.findChild<T *>(name);
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Text of the label where failed field checks are reported; it stays empty when the checks pass or
// when a problem is shown in a message box instead.
QString tip(const ClassCreateView &view)
{
    return child<QLabel>(view, "tipLabel")->text();
}

// The texts of the information boxes shown, which are then closed.
QStringList takeBoxes(const ClassCreateView &view)
{
    QStringList texts;
    // findChildren can also return boxes that an earlier call already closed, so only visible ones
    // are reported; a box is therefore counted once.
    const QList<QMessageBox *> boxes = view.findChildren<QMessageBox *>();
    for (QMessageBox *box : boxes) {
        if (!box->isVisible())
            continue;
        // Joined as "title:text" to match expected entries such as the create-failure box.
        texts << box->windowTitle() + ":" + box->text();
        box->close();
    }
    return texts;
}

// Builds a class entry with only an id, a name and lesson type 4; all other fields keep their
// defaults, which is enough for the form's checks.
GroupInfo subject(const QString &id, const QString &name)
{
    GroupInfo info;
    info.setId(id);
    info.setClassName(name);
    info.setLessonType(4);
    return info;
}
} // namespace

// Each private slot is a test case; every slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class TestClassCreateView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startIsTheNextFiveMinutes_data();
    void startIsTheNextFiveMinutes();
    void form();
    void checks_data();
    void checks();
    void startInThePastIsRefused();
    void subjectsFillTheComboWithNothingChosen();
    void createReply_data();
    void createReply();
    void withoutConnectionFailsAtOnce();
    void closingUnlocksTheForm();
    void returnKeySubmits();
    void requestAndReplyLinesOverTheClassroomServer();
    void refusedCreateOverTheClassroomServer();
    void unaskedCreateRepliesAreDropped_data();
    void unaskedCreateRepliesAreDropped();

private:
    // Starts a fake server that answers login and heartbeats and points the shared manager at it.
    // Returns true only if the server listens and the first connect result is 0 within 5 seconds.
    bool connectToServer();

    // Owned by the test and deleted in cleanup; stays null in tests that never connect.
    FakeClassroomServer *m_server = nullptr;
    SocketClientManager *m_manager = nullptr;
    // Fixed time handed to views through setClock, so start-time checks never depend on the real
    // clock. At the default 10:02:30, the initial start becomes 10:05.
    QDateTime m_now;
};

void TestClassCreateView::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
}

void TestClassCreateView::init()
{
    // Reset before each test because a successful create sets g_classStartCount to 0. The value 5
    // is the baseline that failure cases expect to stay unchanged.
    g_userId = "1001";
    g_userType = 1;
    g_classStartCount = 5;
    m_now = QDateTime(QDate(2030, 5, 6), QTime(10, 2, 30));
}

void TestClassCreateView::cleanup()
{
    // The global is cleared first so it never points at the manager deleted on the next line.
    g_socketClientManager = nullptr;
    delete m_manager;
    m_manager = nullptr;
    delete m_server;
    m_server = nullptr;
}

bool TestClassCreateView::connectToServer()
{
    m_server = new FakeClassroomServer;
    if (!m_server->listen())
        return false;
    m_server->answerLogin();
    m_server->answerHeartbeats();
    m_manager = new SocketClientManager(GlobalEnum::User1);
    g_socketClientManager = m_manager;
    m_manager->setHostAndPort(m_server->host(), m_server->port());
    QSignalSpy result(m_manager, &SocketClientManager::signalConnectResult);
    m_manager->connectServerAndLogin("stu", "pw");
    // wait is true once the signal fires; result.at(0).at(0) is the first argument of the first
    // emission, and 0 counts as a successful connect here.
    return result.wait(5000) && result.at(0).at(0).toUInt() == 0;
}

void TestClassCreateView::startIsTheNextFiveMinutes_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");
    // The start is rounded up to the next multiple of five minutes, and a minute already on a
    // multiple keeps it. 10:02 becomes 10:05, 10:05:59 stays 10:05, and 10:58 rolls to 11:00.
    // 23:58 on the last day of the year rolls the date to the first day of the next year. The
    // combos show unpadded text ("5", "0").
    QTest::newRow("10:02") << QDateTime(QDate(2030, 5, 6), QTime(10, 2, 10)) << QDate(2030, 5, 6) << "10"
                           << "5";
    QTest::newRow("10:05") << QDateTime(QDate(2030, 5, 6), QTime(10, 5, 59)) << QDate(2030, 5, 6) << "10"
                           << "5";
    QTest::newRow("10:58") << QDateTime(QDate(2030, 5, 6), QTime(10, 58)) << QDate(2030, 5, 6) << "11"
                           << "0";
    QTest::newRow("23:58") << QDateTime(QDate(2030, 12, 31), QTime(23, 58)) << QDate(2031, 1, 1) << "0"
                           << "0";
}

void TestClassCreateView::startIsTheNextFiveMinutes()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, date);
    QFETCH(QString, hour);
    QFETCH(QString, minute);
    ClassCreateView view;
    view.initialStartTime(now);
    QCOMPARE(child<QDateEdit>(view, "startDateEdit")->date(), date);
    // The allowed range is one year either side of now's date, not of the shown date. In the 23:58
    // row, both bounds come from the last day of 2030.
    QCOMPARE(child<QDateEdit>(view, "startDateEdit")->minimumDate(), now.date().addYears(-1));
    QCOMPARE(child<QDateEdit>(view, "startDateEdit")->maximumDate(), now.date().addYears(1));
    QCOMPARE(child<QComboBox>(view, "startComboBox_1")->currentText(), hour);
    QCOMPARE(child<QComboBox>(view, "startComboBox_2")->currentText(), minute);
}

void TestClassCreateView::form()
{
    ClassCreateView view;
    // Fixed dialog size, a name field capped at 20 characters, 24 hour entries and 12 minute
    // entries in steps of five ending at 55, and a length combo of 11 entries ending at 120 with
    // 30 chosen.
    QCOMPARE(view.size(), QSize(500, 400));
    QCOMPARE(child<QLineEdit>(view, "classNameLineEdit")->maxLength(), 20);
    QCOMPARE(child<QLineEdit>(view, "classNameLineEdit")->placeholderText(), QString("2-20个字"));
    QCOMPARE(child<QComboBox>(view, "startComboBox_1")->count(), 24);
    QCOMPARE(child<QComboBox>(view, "startComboBox_2")->count(), 12);
    QCOMPARE(child<QComboBox>(view, "startComboBox_2")->itemText(11), QString("55"));
    QComboBox *length = child<QComboBox>(view, "classTimeComboBox");
    QCOMPARE(length->count(), 11);
    QCOMPARE(length->itemText(10), QString("120"));
    QCOMPARE(length->currentText(), QString("30"));
    QCOMPARE(child<QDateEdit>(view, "startDateEdit")->displayFormat(), QString("yyyy年M月d日"));
}

void TestClassCreateView::checks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withClass");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("nameRed");
    // The rows fix the order of the checks. A missing class wins over any name message, but a
    // short or empty name is still marked red. A backslash gets its own message and leaves the
    // name unmarked. The class field is red exactly when no class is chosen.
    QTest::newRow("one character") << "a" << true << "课程名称需要2-20个字符" << true;
    QTest::newRow("empty") << "" << true << "课程名称需要2-20个字符" << true;
    QTest::newRow("backslash") << "数学\\课" << true << "课程名称不允许有特殊字符" << false;
    QTest::newRow("backslash and no class") << "数学\\课" << false << "上课班级不能为空" << false;
    QTest::newRow("short and no class") << "a" << false << "上课班级不能为空" << true;
    QTest::newRow("no class") << "数学课" << false << "上课班级不能为空" << false;
}

void TestClassCreateView::checks()
{
    QFETCH(QString, name);
    QFETCH(bool, withClass);
    QFETCH(QString, message);
    QFETCH(bool, nameRed);
    ClassCreateView view;
    // With the clock and fields both based on m_now, the start (10:05) is after now (10:02:30), so
    // the past-start check cannot interfere with the field checks.
    view.setClock([this] { return m_now; });
    view.initialStartTime(m_now);
    if (withClass) {
        // Filling the combo leaves nothing selected, so a class must be picked explicitly.
        view.slotRecvSubjectInfo({ subject("31", "三年级二班") });
        child<QComboBox>(view, "classGradeComboBox")->setCurrentIndex(0);
    }
    QSignalSpy closed(&view, &ClassCreateView::signalCloseOut);
    child<QLineEdit>(view, "classNameLineEdit")->setText(name);
    view.slotSubmitButtonClicked();
    QCOMPARE(tip(view), message);
    QCOMPARE(child<QLineEdit>(view, "classNameLineEdit")->styleSheet().contains("red"), nameRed);
    QLineEdit *classLine = child<QComboBox>(view, "classGradeComboBox")->lineEdit();
    QCOMPARE(classLine->styleSheet().contains("red"), !withClass);
    // A failed check leaves the form usable, opens no box and does not emit signalCloseOut.
    QVERIFY(view.isEnabled());
    QVERIFY(takeBoxes(view).isEmpty());
    QCOMPARE(closed.count(), 0);
}

void TestClassCreateView::startInThePastIsRefused()
{
    ClassCreateView view;
    // 10:00:30 now; the fields say 10:00:00 of today.
    m_now = QDateTime(QDate(2030, 5, 6), QTime(10, 0, 30));
    view.setClock([this] { return m_now; });
    view.initialStartTime(m_now);
    // A start that falls in the past is only caught after the field checks pass, and it is
    // reported in a message box rather than the tip label.
    QCOMPARE(view.startTime(), QDateTime(QDate(2030, 5, 6), QTime(10, 0)));
    view.slotRecvSubjectInfo({ subject("31", "三年级二班") });
    child<QComboBox>(view, "classGradeComboBox")->setCurrentIndex(0);
    child<QLineEdit>(view, "classNameLineEdit")->setText("数学课");
    view.slotSubmitButtonClicked();
    QCOMPARE(tip(view), QString());
    QCOMPARE(takeBoxes(view), QStringList { "提示:开课时间不能小于当前时间" });
    QVERIFY(view.isEnabled());
}

void TestClassCreateView::subjectsFillTheComboWithNothingChosen()
{
    ClassCreateView view;
    view.slotRecvSubjectInfo({ subject("1", "a"), subject("2", "b") });
    // The second list replaces the first rather than appending to it: both the combo and
    // subjects() hold only its two entries.
    view.slotRecvSubjectInfo({ subject("31", "三年级二班"), subject("32", "四年级一班") });
    QComboBox *box = child<QComboBox>(view, "classGradeComboBox");
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QString("三年级二班"));
    // No class is preselected; the editable combo shows a placeholder instead.
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->lineEdit()->placeholderText(), QString("请选择班级"));
    QCOMPARE(view.subjects().size(), 2);
    QCOMPARE(view.subjects().at(1).getId(), QString("32"));
}

void TestClassCreateView::createReply_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QStringList>("boxes");
    // Reply fields are "26", user id and result, separated by tabs. A nonzero number means
    // created, even with extra fields. Zero or a non-number shows the failure box. A line with
    // fewer than three fields is ignored entirely.
    QTest::newRow("created") << "26\t1001\t1" << true << QStringList();
    QTest::newRow("created with a count") << "26\t1001\t7\tx" << true << QStringList();
    QTest::newRow("refused") << "26\t1001\t0" << false << QStringList { "提示:创建失败" };
    QTest::newRow("no number") << "26\t1001\tyes" << false << QStringList { "提示:创建失败" };
    QTest::newRow("too short") << "26\t1001" << false << QStringList();
}

void TestClassCreateView::createReply()
{
    QFETCH(QString, line);
    QFETCH(bool, created);
    QFETCH(QStringList, boxes);
    // The connection lets the submit actually send its request; the unconnected path is covered by
    // withoutConnectionFailsAtOnce.
    QVERIFY(connectToServer());
    ClassCreateView view;
    view.setClock([this] { return m_now; });
    view.initialStartTime(m_now);
    QSignalSpy closed(&view, &ClassCreateView::signalCloseOut);
    view.slotRecvSubjectInfo({ subject("31", "三年级二班") });
    child<QComboBox>(view, "classGradeComboBox")->setCurrentIndex(0);
    child<QLineEdit>(view, "classNameLineEdit")->setText("数学课");
    view.slotSubmitButtonClicked();
    // Waiting until the request reaches the server puts the view in its waiting state before the
    // reply is passed straight to the slot.
    QVERIFY(!m_server->waitForLine("26\t").isNull());
    view.slotRecvCreateProtocol(line);
    QCOMPARE(closed.count(), created ? 1 : 0);
    QCOMPARE(child<QLineEdit>(view, "classNameLineEdit")->text(), created ? QString() : QString("数学课"));
    // A successful create sets g_classStartCount to 0 (from the 5 set in init); a failure leaves
    // it unchanged.
    QCOMPARE(g_classStartCount, created ? 0 : 5);
    QCOMPARE(takeBoxes(view), boxes);
    // A reply too short to read is no answer: the form keeps waiting.
    const bool answered = line.count('\t') >= 2;
    QCOMPARE(view.isEnabled(), answered);
    QCOMPARE(child<QPushButton>(view, "submitPushButton")->text(), QString(answered ? "确定" : "正在加载..."));
}

void TestClassCreateView::withoutConnectionFailsAtOnce()
{
    ClassCreateView view;
    view.setClock([this] { return m_now; });
    view.initialStartTime(m_now);
    view.slotRecvSubjectInfo({ subject("31", "三年级二班") });
    child<QComboBox>(view, "classGradeComboBox")->setCurrentIndex(0);
    child<QLineEdit>(view, "classNameLineEdit")->setText("数学课");
    // ignoreMessage must come before the call. It both hides the warning and requires it: the test
    // fails if no matching warning is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the course cannot be created"));
    view.slotSubmitButtonClicked();
    QCOMPARE(takeBoxes(view), QStringList { "提示:创建失败" });
    QVERIFY(view.isEnabled());
    // With no manager to send through, the form never enters its loading state: it stays enabled
    // and the button keeps its normal text.
    QCOMPARE(child<QPushButton>(view, "submitPushButton")->text(), QString("确定"));
}

void TestClassCreateView::closingUnlocksTheForm()
{
    QVERIFY(connectToServer());
    ClassCreateView view;
    view.setClock([this] { return m_now; });
    view.show();
    // Showing the view sends a "22\t" class-list request; waiting for it means the view's request
    // is already out before the combo is filled by hand.
    QVERIFY(!m_server->waitForLine("22\t").isNull());
    view.slotRecvSubjectInfo({ subject("31", "三年级二班") });
    child<QComboBox>(view, "classGradeComboBox")->setCurrentIndex(0);
    child<QLineEdit>(view, "classNameLineEdit")->setText("数学课");
    view.slotSubmitButtonClicked();
    // While a create request is pending, the whole form is disabled and the button shows the
    // loading text.
    QVERIFY(!view.isEnabled());
    QCOMPARE(child<QPushButton>(view, "submitPushButton")->text(), QString("正在加载..."));
    // No reply comes; closing and reopening gives a usable form.
    view.hide();
    QVERIFY(view.isEnabled());
    QCOMPARE(child<QPushButton>(view, "submitPushButton")->text(), QString("确定"));
}

void TestClassCreateView::returnKeySubmits()
{
    ClassCreateView view;
    view.setClock([this] { return m_now; });
    view.show();
    QLineEdit *name = child<QLineEdit>(view, "classNameLineEdit");
    name->setFocus();
    // Focus arrives asynchronously after show, so the test polls until the field has it.
    QTRY_VERIFY(name->hasFocus());
    name->setText("a");
    QTest::keyClick(name, Qt::Key_Return);
    // The name "a" with no class gives the missing-class message, which proves the key went
    // through the full submit path.
    QCOMPARE(tip(view), QString("上课班级不能为空"));
    // Clearing the label makes the second comparison prove that keypad Enter submitted again.
    child<QLabel>(view, "tipLabel")->clear();
    QTest::keyClick(name, Qt::Key_Enter);
    QCOMPARE(tip(view), QString("上课班级不能为空"));
}

void TestClassCreateView::requestAndReplyLinesOverTheClassroomServer()
{
    QVERIFY(connectToServer());
    ClassCreateView view;
    view.setClock([this] { return m_now; });
    QSignalSpy closed(&view, &ClassCreateView::signalCloseOut);
    view.show();
    // The class-list request carries g_userId as its only field.
    QCOMPARE(m_server->waitForLine("22\t"), QString("22\t1001"));
    m_server->sendLine("22\t" + subjectsJson);
    QComboBox *box = child<QComboBox>(view, "classGradeComboBox");
    // The reply travels through the socket, so the combo fills later and is polled.
    QTRY_COMPARE(box->count(), 2);
    box->setCurrentIndex(1);
    child<QLineEdit>(view, "classNameLineEdit")->setText("数学课");
    // Picks the existing "40" entry, which should come back as actualTime.
    child<QComboBox>(view, "classTimeComboBox")->setCurrentText("40");
    QTest::mouseClick(child<QPushButton>(view, "submitPushButton"), Qt::LeftButton);
    QVERIFY(!view.isEnabled());

    const QString line = m_server->waitForLine("26\t");
    QVERIFY(line.startsWith("26\t1001\t"));
    // section('\t', 2) takes everything from the third field onward, which is the JSON array of
    // requests.
    const QJsonArray array = QJsonDocument::fromJson(line.section('\t', 2).toUtf8()).array();
    QCOMPARE(array.size(), 1);
    const QJsonObject request = array.first().toObject();
    // Class fields come from the chosen entry (index 1, id 32). beginTime is m_now's 10:02:30
    // rounded up to 10:05:00 in "yyyy-MM-dd HH:mm:ss" form. Reading classType through toVariant
    // accepts either a number or a string.
    QCOMPARE(request.value("id").toString(), QString("32"));
    QCOMPARE(request.value("title").toString(), QString("数学课"));
    QCOMPARE(request.value("schoolType").toString(), QString("1"));
    QCOMPARE(request.value("gradeType").toString(), QString("4"));
    QCOMPARE(request.value("classType").toVariant().toInt(), 0);
    QCOMPARE(request.value("subjectType").toString(), QString("2"));
    QCOMPARE(request.value("beginTime").toString(), QString("2030-05-06 10:05:00"));
    QCOMPARE(request.value("actualTime").toString(), QString("40"));

    // A success reply over the socket closes the form, clears the name and sets the start count to
    // 0, as in the slot-driven cases.
    m_server->sendLine("26\t1001\t1");
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(view.isEnabled());
    QCOMPARE(child<QLineEdit>(view, "classNameLineEdit")->text(), QString());
    QCOMPARE(g_classStartCount, 0);
}

void TestClassCreateView::refusedCreateOverTheClassroomServer()
{
    QVERIFY(connectToServer());
    ClassCreateView view;
    view.setClock([this] { return m_now; });
    QSignalSpy closed(&view, &ClassCreateView::signalCloseOut);
    view.show();
    QVERIFY(!m_server->waitForLine("22\t").isNull());
    m_server->sendLine("22\t" + subjectsJson);
    QTRY_COMPARE(child<QComboBox>(view, "classGradeComboBox")->count(), 2);
    child<QComboBox>(view, "classGradeComboBox")->setCurrentIndex(0);
    child<QLineEdit>(view, "classNameLineEdit")->setText("数学课");
    view.slotSubmitButtonClicked();
    QVERIFY(!m_server->waitForLine("26\t").isNull());
    m_server->sendLine("26\t1001\t0");
    // The form becoming enabled again is the sign that the refusal has been read.
    QTRY_VERIFY(view.isEnabled());
    QCOMPARE(takeBoxes(view), QStringList { "提示:创建失败" });
    QCOMPARE(closed.count(), 0);
    QCOMPARE(child<QLineEdit>(view, "classNameLineEdit")->text(), QString("数学课"));
}

void TestClassCreateView::unaskedCreateRepliesAreDropped_data()
{
    QTest::addColumn<bool>("askFirst");
    QTest::addColumn<QString>("reply");
    // The first two replies arrive with no request pending (the first carries another user id and
    // an empty result). The last two arrive after the single request has already been answered.
    // All of them must be ignored with a warning.
    QTest::newRow("refusal, nothing asked") << false << "26\t1\t";
    QTest::newRow("success, nothing asked") << false << "26\t1001\t1";
    QTest::newRow("second refusal after the answer") << true << "26\t1001\t0";
    QTest::newRow("second success after the answer") << true << "26\t1001\t1";
}

void TestClassCreateView::unaskedCreateRepliesAreDropped()
{
    QFETCH(bool, askFirst);
    QFETCH(QString, reply);
    QVERIFY(connectToServer());
    ClassCreateView view;
    view.setClock([this] { return m_now; });
    QSignalSpy closed(&view, &ClassCreateView::signalCloseOut);
    view.show();
    QVERIFY(!m_server->waitForLine("22\t").isNull());
    m_server->sendLine("22\t" + subjectsJson);
    QComboBox *classes = child<QComboBox>(view, "classGradeComboBox");
    QTRY_COMPARE(classes->count(), 2);
    if (askFirst) {
        classes->setCurrentIndex(0);
        child<QLineEdit>(view, "classNameLineEdit")->setText("数学课");
        view.slotSubmitButtonClicked();
        QVERIFY(!m_server->waitForLine("26\t").isNull());
        m_server->sendLine("26\t1001\t0");
        QTRY_VERIFY(view.isEnabled());
        QCOMPARE(takeBoxes(view), QStringList { "提示:创建失败" });
    }
    // A name is set so that any stray success acted on would show up as a cleared field.
    child<QLineEdit>(view, "classNameLineEdit")->setText("数学课");

    // Lines are read in order: once the class list after the stray reply is in, the reply was read.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("answers no request of this client"));
    m_server->sendLine(reply);
    // The changed class name serves as a marker line: seeing it in the combo means the stray reply
    // sent before it has been processed.
    m_server->sendLine("22\t" + QString(subjectsJson).replace("四年级一班", "四年级三班"));
    QTRY_COMPARE(classes->itemText(1), QString("四年级三班"));
    QCOMPARE(takeBoxes(view), QStringList());
    QCOMPARE(closed.count(), 0);
    // An unchanged count of 5, with no close and no box, shows that the stray reply had no effect.
    QCOMPARE(g_classStartCount, 5);
    QCOMPARE(child<QLineEdit>(view, "classNameLineEdit")->text(), QString("数学课"));
}

QTEST_MAIN(TestClassCreateView)
#include "tst_classcreateview.moc"
