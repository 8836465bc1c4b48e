/*
 * Drives the mobile-number password reset form against a fake HTTP server and checks the requests
 * it sends and what it shows. The number check and code request come from one press of the code
 * button, which then starts a 60-step countdown. The code check and password change come from the
 * confirm button. Each test gets a fresh server, client and form, and all four endpoints answer
 * success unless a test swaps one reply. The network engine runs on its own thread for the whole
 * run.
 */
#include "tests/support/fakehttpserver.h"
#include "tests/support/messageboxcloser.h"
#include "tests/support/threadlog.h"
#include "vrek/login/updatepasswordbymobile.h"
#include "vrek/utils/httpclientmanager.h"
#include "vrek/utils/networkengine.h"
#include "vrek/viewui/tipwidget.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QtTest>

namespace {
// The two bodies differ only in result "1" against "0"; a test sets failure on one endpoint to
// stop the chain there.
const QByteArray success = R"({"requestStatus":"success","requestBody":{"result":"1"}})";
const QByteArray failure = R"({"requestStatus":"success","requestBody":{"result":"0"}})";

} // namespace

// QtTest calls init before and cleanup after every private slot, so no state carries from one test
// to the next.
class TestUpdatePasswordByMobile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void wholeChain();
    void countdownSteps();
    void countdownEndsOnItsOwn();
    void shortNumberIsRefused();
    void numberCheckTimesOut();
    void wrongCodeIsReported();
    void fieldRules();
    void confirmationMustMatch();
    void leaving();

private:
    // These helpers find widgets by object name, so they expect the form to hold children with
    // exactly these names.
    QLineEdit *edit(const char *name) const { return m_form->findChild<QLineEdit *>(name); }
    QPushButton *button(const char *name) const { return m_form->findChild<QPushButton *>(name); }
    QString errorText() const { return m_form->findChild<QLabel *>("errorLabel")->text(); }
    // Returns only once the button reads 60s, by which time the number check and code request have
    // been answered, so callers can inspect both requests at once.
    void askForCode(const QString &number);

    // The engine is moved onto this thread once for the run and stopped in cleanupTestCase.
    QThread m_networkThread;
    FakeHttpServer *m_server = nullptr;
    HttpClientManager *m_client = nullptr;
    UpdatePasswordByMobile *m_form = nullptr;
};

void TestUpdatePasswordByMobile::initTestCase()
{
    // The network engine logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    m_networkThread.setObjectName("Network Engine");
    m_networkThread.start();
    // The thread is started before the move so the engine's work has a running event loop from the
    // first test on.
    g_networkEngine->moveThread(&m_networkThread);
}

void TestUpdatePasswordByMobile::cleanupTestCase()
{
    m_networkThread.quit();
    // Waiting keeps the member QThread from being destroyed while its loop still runs.
    m_networkThread.wait();
}

void TestUpdatePasswordByMobile::init()
{
    m_server = new FakeHttpServer();
    QVERIFY(m_server->listen());
    m_server->setJson("/mobile/httpVerificationMobilePhone", success);
    m_server->setJson("/personalInfo/getPostVerificationCode", success);
    m_server->setJson("/personalInfo/checkPostVerificationCode", success);
    m_server->setJson("/mobile/httpForgetModifyUserPassWord", success);
    m_client = new HttpClientManager();
    // Pointing the client at the fake server's host and port sends every form request there.
    m_client->setDnsUrl(m_server->hostAndPort());
    m_form = new UpdatePasswordByMobile(nullptr, m_client);
    m_form->show();
}

void TestUpdatePasswordByMobile::cleanup()
{
    // The form was built on the client, so it is deleted first, then the client, then the server
    // it talks to.
    delete m_form;
    delete m_client;
    delete m_server;
}

void TestUpdatePasswordByMobile::askForCode(const QString &number)
{
    edit("mobilLineEdit")->setText(number);
    button("checkPushButton")->click();
    // The button is disabled at once on the press, before any answer arrives.
    QVERIFY(!button("checkPushButton")->isEnabled());
    QTRY_COMPARE(button("checkPushButton")->text(), QString("60s"));
}

void TestUpdatePasswordByMobile::wholeChain()
{
    QWidget *passwordRows = m_form->findChild<QWidget *>("passwordWidget");
    QVERIFY(!passwordRows->isVisible());
    askForCode("13800000000");
    QVERIFY(passwordRows->isVisible());
    QVERIFY(!button("checkPushButton")->isEnabled());
    QCOMPARE(
        m_server->lastRequest("/mobile/httpVerificationMobilePhone").form.value("userCode"), QString("13800000000"));
    QCOMPARE(m_server->lastRequest("/personalInfo/getPostVerificationCode").form.value("mobilePhone"),
        QString("13800000000"));

    edit("checkLineEdit")->setText("482913");
    edit("passwordLineEdit")->setText("newPass9");
    edit("surePasswordLineEdit")->setText("newPass9");
    edit("mobilLineEdit")->setText("13900000000"); // a later change of the field does not count
    button("surePushButton")->click();
    QVERIFY(m_server->waitForRequest("/mobile/httpForgetModifyUserPassWord"));
    // Both later requests carry the number from the code request, 13800000000, not the field's
    // later 13900000000.
    const FakeHttpServer::Request check = m_server->lastRequest("/personalInfo/checkPostVerificationCode");
    QCOMPARE(check.form.value("mobilePhone"), QString("13800000000"));
    QCOMPARE(check.form.value("verificationCode"), QString("482913"));
    const FakeHttpServer::Request change = m_server->lastRequest("/mobile/httpForgetModifyUserPassWord");
    QCOMPARE(change.form.value("userCode"), QString("13800000000"));
    QCOMPARE(change.form.value("vCode"), QString("482913"));
    QCOMPARE(change.form.value("passWord"), QString("newPass9"));

    auto *tip = m_form->findChild<TipWidget *>();
    QTRY_VERIFY(tip->isVisible());
    QCOMPARE(tip->text(), QString(" 修改密码成功!"));
    QVERIFY(!passwordRows->isVisible());
    QVERIFY(edit("checkLineEdit")->text().isEmpty());
    QVERIFY(edit("passwordLineEdit")->text().isEmpty());
    QVERIFY(button("checkPushButton")->isEnabled());
    QVERIFY(button("checkPushButton")->text().isEmpty());
    // One request per endpoint: check, code, code check, change.
    QCOMPARE(m_server->requests().size(), 4);
}

void TestUpdatePasswordByMobile::countdownSteps()
{
    // An hour-long interval keeps the timer from stepping, so only the calls below move the
    // countdown.
    m_form->setCountdownInterval(3600 * 1000); // steps by hand below
    askForCode("13800000000");
    m_form->onUpdateTime();
    QCOMPARE(button("checkPushButton")->text(), QString("59s"));
    // From 59s, 59 more steps reach 0s; the button is still disabled there and only the next step
    // frees it and clears its text.
    for (int i = 2; i <= 60; ++i)
        m_form->onUpdateTime();
    QCOMPARE(button("checkPushButton")->text(), QString("0s"));
    QVERIFY(!button("checkPushButton")->isEnabled());
    m_form->onUpdateTime();
    QVERIFY(button("checkPushButton")->isEnabled());
    QVERIFY(button("checkPushButton")->text().isEmpty());
    QVERIFY(m_form->findChild<QWidget *>("passwordWidget")->isVisible()); // the rows stay
}

void TestUpdatePasswordByMobile::countdownEndsOnItsOwn()
{
    m_form->setCountdownInterval(3600 * 1000);
    askForCode("13800000000");
    // The hour interval lets askForCode see 60s first; at 5 ms the remaining steps finish well
    // inside QTRY's wait.
    m_form->setCountdownInterval(5);
    QTRY_VERIFY(button("checkPushButton")->isEnabled());
    QVERIFY(button("checkPushButton")->text().isEmpty());
}

void TestUpdatePasswordByMobile::shortNumberIsRefused()
{
    // Ten digits: refused without a request, and the field is cleared.
    edit("mobilLineEdit")->setText("1380000000");
    button("checkPushButton")->click();
    QCOMPARE(errorText(), QString("请输入正确的手机号!"));
    QVERIFY(edit("mobilLineEdit")->text().isEmpty());
    QVERIFY(button("checkPushButton")->isEnabled());
    // A right number asked after it: its check and code requests come after any request for the short one.
    askForCode("13800000000");
    // One check in all, so the short number sent none.
    QCOMPARE(m_server->requestCount("/mobile/httpVerificationMobilePhone"), 1);
    QCOMPARE(
        m_server->lastRequest("/mobile/httpVerificationMobilePhone").form.value("userCode"), QString("13800000000"));
}

void TestUpdatePasswordByMobile::numberCheckTimesOut()
{
    FakeHttpServer::Reply never;
    never.fault = FakeHttpServer::NeverAnswer;
    m_server->setReply("/mobile/httpVerificationMobilePhone", never);
    // Both limits are set to 100 so the unanswered check gives up quickly.
    m_client->setRequestTimeouts(100, 100);
    edit("mobilLineEdit")->setText("13800000000");
    button("checkPushButton")->click();
    // The time-out ends in the same message as an unknown number, and no code is requested.
    QTRY_COMPARE(errorText(), QString("手机号不存在!"));
    QVERIFY(button("checkPushButton")->isEnabled());
    QCOMPARE(m_server->requestCount("/personalInfo/getPostVerificationCode"), 0);
}

void TestUpdatePasswordByMobile::wrongCodeIsReported()
{
    m_server->setJson("/personalInfo/checkPostVerificationCode", failure);
    askForCode("13800000000");
    edit("checkLineEdit")->setText("111111");
    edit("passwordLineEdit")->setText("abc123");
    edit("surePasswordLineEdit")->setText("abc123");
    button("surePushButton")->click();
    QTRY_COMPARE(errorText(), QString("验证码错误!"));
    // A wrong code clears the code field and frees the code button, and no change is sent.
    QVERIFY(edit("checkLineEdit")->text().isEmpty());
    QVERIFY(button("checkPushButton")->isEnabled());
    QCOMPARE(m_server->requestCount("/mobile/httpForgetModifyUserPassWord"), 0);
}

void TestUpdatePasswordByMobile::fieldRules()
{
    // The closer records the text of each message box the edits raise, in order.
    MessageBoxCloser boxes;
    edit("mobilLineEdit")->setText("138a");
    // The letter is dropped as it is typed, leaving the digits.
    QCOMPARE(edit("mobilLineEdit")->text(), QString("138"));
    QCOMPARE(boxes.texts, QStringList({ "手机号存在非法字符" }));
    edit("mobilLineEdit")->setText("138000000001");
    // Twelve digits: the warning is raised but the text is kept, and the press below still refuses
    // it.
    QCOMPARE(edit("mobilLineEdit")->text(), QString("138000000001")); // the digit stays
    QCOMPARE(boxes.texts.last(), QString("手机号输入超过最大限度"));
    button("checkPushButton")->click();
    QCOMPARE(errorText(), QString("请输入正确的手机号!"));

    edit("checkLineEdit")->setText("12x");
    QCOMPARE(edit("checkLineEdit")->text(), QString("12"));
    QCOMPARE(boxes.texts.last(), QString("验证码存在非法字符"));
    edit("surePasswordLineEdit")->setText("ab_c");
    QCOMPARE(edit("surePasswordLineEdit")->text(), QString("abc"));
    QCOMPARE(boxes.texts.last(), QString("密码存在非法字符"));
    // Seventeen characters raise the length warning.
    edit("passwordLineEdit")->setText("abcdefghij1234567");
    QCOMPARE(boxes.texts.last(), QString("密码输入超过最大限度"));
}

void TestUpdatePasswordByMobile::confirmationMustMatch()
{
    askForCode("13800000000");
    // The fields are checked in order: code, then password, then the confirmation matching it;
    // each refusal stops at its message.
    button("surePushButton")->click();
    QCOMPARE(errorText(), QString("请输入验证码!"));
    edit("checkLineEdit")->setText("1234");
    button("surePushButton")->click();
    QCOMPARE(errorText(), QString("密码不得为空!"));
    edit("passwordLineEdit")->setText("abc123");
    edit("surePasswordLineEdit")->setText("abc124");
    button("surePushButton")->click();
    QCOMPARE(errorText(), QString("两次输入密码不相同!"));
    // Matching at last: its check and the change after it come after any check the refused presses sent.
    edit("surePasswordLineEdit")->setText("abc123");
    button("surePushButton")->click();
    QVERIFY(m_server->waitForRequest("/mobile/httpForgetModifyUserPassWord"));
    // Only the final press reached the code check.
    QCOMPARE(m_server->requestCount("/personalInfo/checkPostVerificationCode"), 1);
}

void TestUpdatePasswordByMobile::leaving()
{
    QSignalSpy closeWindow(m_form, &UpdatePasswordByMobile::signalCloseWindow);
    askForCode("13800000000");
    // Leaving hides the password rows and signals once.
    button("exitPushButton")->click();
    QCOMPARE(closeWindow.size(), 1);
    QVERIFY(!m_form->findChild<QWidget *>("passwordWidget")->isVisible());
    // Showing the form again returns it to rest.
    m_form->hide();
    // Showing again clears the number and frees the code button, even though a countdown was
    // running.
    m_form->show();
    QVERIFY(edit("mobilLineEdit")->text().isEmpty());
    QVERIFY(button("checkPushButton")->isEnabled());
}

QTEST_MAIN(TestUpdatePasswordByMobile)
#include "tst_updatepasswordbymobile.moc"
