#include "tests/support/childprocess.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/localpeer.h"
#include "tests/support/tempworkdir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>
#include <vector>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {
int modeOf(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
} // namespace

// The TaviStudent program as a user starts it.
class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void version();
    void help();
    void secondInstanceShowsItsBoxAndEnds();
    void floodedChannelStillAnswersALaterStart();
    void failedInitialisationIsToldAndEnds();
    void dataFolderAndFilesAreTheUsersAlone_data();
    void dataFolderAndFilesAreTheUsersAlone();
    void stoppedByItsProcessIdItEndsInOrder();
    void aStartOnAFullDiskIsTold_data();
    void aStartOnAFullDiskIsTold();

private:
    QProcessEnvironment environment() const;
    // Starts the client against servers that do not exist and waits until its database and settings are there.
    bool startUntilReady(QProcess &program, const QString &appdata);
    QScopedPointer<TempWorkDir> m_work;
};

void TestProgram::init()
{
    // The last one goes first: going, it brings back the folder that was current before it.
    m_work.reset();
    m_work.reset(new TempWorkDir);
    QDir().mkpath("appdata");
    QDir().mkpath("runtime");
    QFile::setPermissions("runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment TestProgram::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TAVI_APPDATA", m_work->filePath("appdata"));
    env.insert("XDG_RUNTIME_DIR", m_work->filePath("runtime")); // its own single-instance lock
    return env;
}

void TestProgram::version()
{
    QProcess program;
    QProcessEnvironment env = environment();
    env.remove("QT_QPA_PLATFORM"); // no display needed for the version
    env.remove("DISPLAY");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TAVI_STUDENT), { "--version" });
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput().trimmed(), QByteArray("TaviStudent 2.1.0"));
}

void TestProgram::help()
{
    QProcess program;
    program.setProcessEnvironment(environment());
    program.start(QStringLiteral(TAVI_STUDENT), { "-help" });
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    const QByteArray help = program.readAllStandardOutput();
    for (const char *option : { "--host-socket-addr <host>", "--host-socket-port <port>", "--host-file-addr <host>",
             "--host-file-port <port>", "--host-crash-addr <host>", "--host-crash-port <port>",
             "--host-http-addr <host>", "--host-http-port <port>", "--disable-auto-record", "--debug",
             "Connect to http port", "Debug Model" })
        QVERIFY2(help.contains(option), option);
}

void TestProgram::secondInstanceShowsItsBoxAndEnds()
{
    QProcess first;
    QProcessEnvironment firstEnv = environment();
    firstEnv.insert("TAVI_TEST_ACCEPT_MESSAGE_BOXES", "1");
    first.setProcessEnvironment(firstEnv);
    // Servers that do not exist: the first instance only has to stay up at its login window.
    first.start(QStringLiteral(TAVI_STUDENT), { "--host-http-addr", "127.0.0.1", "--host-http-port", "9" });
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!QDir("appdata/log").entryList(QDir::Files).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("appdata/ESystemData2"), 10000);

    const auto startAgain = [this](QByteArray &errors) {
        QProcess second;
        QProcessEnvironment env = environment();
        env.insert("TAVI_TEST_ACCEPT_MESSAGE_BOXES", "1");
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(TAVI_STUDENT), QStringList());
        if (!second.waitForFinished(15000) || second.exitStatus() != QProcess::NormalExit)
            return -1;
        errors = second.readAllStandardError();
        return second.exitCode();
    };
    const QByteArray notice = QString::fromUtf8("message box: 您已运行Vantrel学生端，不能重复运行").toUtf8();
    // The running client tells the student, over its own window; the second start shows nothing and ends.
    QByteArray errors;
    QCOMPARE(startAgain(errors), 0);
    QVERIFY2(!errors.contains(notice), errors.constData());
    QByteArray firstErrors;
    QTRY_VERIFY_WITH_TIMEOUT((firstErrors += first.readAllStandardError()).contains(notice), 10000);
    QCOMPARE(first.state(), QProcess::Running); // the first is unaffected

    // A running client that does not answer (stopped for 5 s): the second start tells the student itself, and the
    // running client, going on, does not tell again.
    QCOMPARE(::kill(pid_t(first.processId()), SIGSTOP), 0);
    // Taken at the client's next turn on a CPU, not at the kill: until then its channel still answers.
    QVERIFY(waitUntilStopped(first.processId(), 15000));
    QElapsedTimer stopped;
    stopped.start();
    QCOMPARE(startAgain(errors), 0);
    QTest::qWait(int(qMax<qint64>(0, 5000 - stopped.elapsed())));
    QCOMPARE(::kill(pid_t(first.processId()), SIGCONT), 0);
    QVERIFY2(errors.contains(notice), errors.constData());
    QCOMPARE(first.state(), QProcess::Running);
    // A later start after it is told by the running client, whose channel read the stopped one's word first (both
    // were said in its log before this one was answered): the withdrawn word was dropped, this one taken.
    QCOMPARE(startAgain(errors), 0);
    QVERIFY2(!errors.contains(notice), errors.constData());
    // The later starts log beside it; only the running client's channel takes words.
    QByteArray logged;
    for (const QString &name : QDir("appdata/log").entryList(QDir::Files)) {
        QFile log("appdata/log/" + name);
        QVERIFY(log.open(QIODevice::ReadOnly));
        logged += log.readAll();
    }
    QCOMPARE(logged.count("a later start's word taken"), 2);
    QVERIFY(logged.contains("a later start's word came after it gave up waiting"));
    QTRY_VERIFY_WITH_TIMEOUT((firstErrors += first.readAllStandardError()).count(notice) >= 2, 10000);

    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished();
    }
}

// Programs of the user's on the single-instance channel: 1,100 connections that say nothing (more than the usual
// soft limit of descriptors), then a message
// followed by 100 MB, and one followed by 300 MB and held open. The client, started with the usual soft limit of
// 1024 descriptors, raises it; it keeps its memory and its descriptors, and a real later start is answered by it
// throughout (its notice is the running client's, the later start shows none of its own).
void TestProgram::floodedChannelStillAnswersALaterStart()
{
    {
        // This test's own connections may be many.
        rlimit limit = {};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        QVERIFY(limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= 2048);
    }
    QProcess first;
    QProcessEnvironment firstEnv = environment();
    firstEnv.insert("TAVI_TEST_ACCEPT_MESSAGE_BOXES", "1");
    first.setProcessEnvironment(firstEnv);
    {
        DescriptorLimit usual(1024);
        QVERIFY(usual.isSet());
        first.start(QStringLiteral(TAVI_STUDENT), { "--host-http-addr", "127.0.0.1", "--host-http-port", "9" });
        QVERIFY(first.waitForStarted());
    }
    // The login window writes its first setting once it is up.
    QTRY_VERIFY_WITH_TIMEOUT([] {
        QFile settings("appdata/config.ini");
        return settings.open(QIODevice::ReadOnly) && settings.readAll().contains("isread");
    }(), 20000);
    const qint64 pid = first.processId();

    // Its soft limit is its hard one.
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    QVERIFY(limits.open(QIODevice::ReadOnly));
    QByteArray openFiles;
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (line.startsWith("Max open files"))
            openFiles = line.simplified();
    }
    const QList<QByteArray> parts = openFiles.split(' ');
    QVERIFY2(parts.size() >= 5 && parts.at(3) == parts.at(4), openFiles.constData());

    const QString socket = m_work->filePath("runtime") + "/TaviStudent-" + QString::number(::getuid()) + ".socket";
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 20000);
    const QByteArray notice = QString::fromUtf8("message box: 您已运行Vantrel学生端，不能重复运行").toUtf8();
    QByteArray firstErrors;
    const auto notices = [&first, &firstErrors, &notice] {
        firstErrors += first.readAllStandardError();
        return int(firstErrors.count(notice));
    };
    // A later start ends with 0 having shown nothing, and the running client shows the notice once more.
    const auto startAgain = [this, &notices](const char *when) {
        const int before = notices();
        QProcess second;
        QProcessEnvironment env = environment();
        env.insert("TAVI_TEST_ACCEPT_MESSAGE_BOXES", "1");
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(TAVI_STUDENT), QStringList());
        if (!second.waitForFinished(20000)) {
            second.kill();
            second.waitForFinished();
            qWarning("%s: the later start did not end", when);
            return false;
        }
        const QByteArray errors = second.readAllStandardError();
        if (second.exitCode() != 0 || errors.contains("message box:")) {
            qWarning("%s: the later start told the student itself: %s", when, errors.constData());
            return false;
        }
        return QTest::qWaitFor([&] { return notices() > before; }, 20000);
    };
    QVERIFY(startAgain("at first"));
    const int startDescriptors = LocalPeer::openDescriptors(pid);

    {
        std::vector<std::unique_ptr<LocalPeer>> silent;
        for (int i = 0; i < 1100; ++i) {
            silent.emplace_back(new LocalPeer(socket));
            QVERIFY2(silent.back()->isConnected(), qPrintable(QString::number(i)));
        }
        QVERIFY(silent.back()->waitForClose(20000));
        const int descriptors = LocalPeer::openDescriptors(pid);
        qInfo("descriptors: %d before, %d with 1100 silent connections", startDescriptors, descriptors);
        QVERIFY(descriptors < startDescriptors + 16);
        QVERIFY(startAgain("1100 silent connections open"));
    }
    QVERIFY(startAgain("1100 silent connections closed"));
    // Measured from here: the login window has settled and has shown its notices.
    const qint64 startRss = LocalPeer::residentBytes(pid);

    const qint64 MB = 1000 * 1000;
    {
        LocalPeer big(socket);
        const int before = notices();
        const qint64 sent = big.send("another start\n", 100 * MB, 20000);
        QVERIFY(big.waitForClose(20000));
        QCOMPARE(big.answer(), QByteArray("\n"));
        QVERIFY(QTest::qWaitFor([&] { return notices() > before; }, 20000));
        qInfo("100 MB after the message: %lld bytes taken", sent);
    }
    QVERIFY(startAgain("after 100 MB"));
    const qint64 after100 = LocalPeer::residentBytes(pid);
    LocalPeer held(socket);
    held.send("another start\n", 300 * MB, 20000);
    QVERIFY(startAgain("300 MB held open"));
    const qint64 after300 = LocalPeer::residentBytes(pid);
    qInfo("resident: %lld KiB, after 100 MB %lld KiB, with 300 MB held open %lld KiB", startRss / 1024,
        after100 / 1024, after300 / 1024);
    QVERIFY(after100 - startRss < 16 * MB);
    QVERIFY(after300 - startRss < 16 * MB);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished();
    }
}

void TestProgram::failedInitialisationIsToldAndEnds()
{
    // A file where the received-files folder must go: the client cannot work and must not sit windowless.
    QVERIFY(m_work->writeFile("appdata/fileRecv", "not a folder"));
    QProcess program;
    QProcessEnvironment env = environment();
    env.insert("TAVI_TEST_ACCEPT_MESSAGE_BOXES", "1");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TAVI_STUDENT), { "--host-http-addr", "127.0.0.1", "--host-http-port", "9" });
    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(program.readAllStandardError().contains(
        QString::fromUtf8("message box: 程序初始化失败，请检查磁盘空间和文件夹权限后重新启动。").toUtf8()));
}

bool TestProgram::startUntilReady(QProcess &program, const QString &appdata)
{
    QProcessEnvironment env = environment();
    env.insert("TAVI_APPDATA", appdata);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TAVI_STUDENT), { "--host-http-addr", "127.0.0.1", "--host-http-port", "9" });
    if (!program.waitForStarted())
        return false;
    // The login window writes its first setting ("isread/flag") once the database is set up.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        QFile settings(appdata + "/config.ini");
        if (settings.open(QIODevice::ReadOnly) && settings.readAll().contains("isread"))
            return true;
        QTest::qWait(50);
    }
    return false;
}

void TestProgram::dataFolderAndFilesAreTheUsersAlone_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("first start") << false;
    QTest::newRow("left open to others by an earlier start") << true;
}

void TestProgram::dataFolderAndFilesAreTheUsersAlone()
{
    QFETCH(bool, existing);
    // The settings file holds the remembered password.
    const QString appdata = m_work->filePath(existing ? "appdata" : "fresh/appdata");
    if (existing) {
        QVERIFY(m_work->writeFile("appdata/config.ini", "[userinfo]\nusercode=student01\npassword=tavi2026\n"));
        QVERIFY(m_work->writeFile("appdata/ESystemData2", QByteArray()));
        QVERIFY(::chmod(QFile::encodeName(appdata).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(appdata + "/config.ini").constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(appdata + "/ESystemData2").constData(), 0644) == 0);
    } else {
        QVERIFY(!QFileInfo::exists(appdata));
    }
    QProcess program;
    QVERIFY(startUntilReady(program, appdata));
    QCOMPARE(modeOf(appdata), 0700);
    QCOMPARE(modeOf(appdata + "/config.ini"), 0600);
    QCOMPARE(modeOf(appdata + "/ESystemData2"), 0600);
    program.terminate();
    QVERIFY(program.waitForFinished(15000));
    // Still so after the writes of a whole run.
    QCOMPARE(modeOf(appdata + "/config.ini"), 0600);
    QCOMPARE(modeOf(appdata + "/ESystemData2"), 0600);
    if (existing) {
        QFile settings(appdata + "/config.ini"); // kept, not replaced by an empty one
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("password=tavi2026"));
    }
}

void TestProgram::stoppedByItsProcessIdItEndsInOrder()
{
    QProcess program;
    QVERIFY(startUntilReady(program, m_work->filePath("appdata")));
    const QString lock = QString("runtime/TaviStudent-%1.lock").arg(::getuid());
    QVERIFY(QFile::exists(lock));
    program.terminate(); // SIGTERM
    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + 15);
    // What a killed process would leave: its instance lock and socket.
    QVERIFY(!QFile::exists(lock));
    QCOMPARE(QDir("runtime").entryList({ "TaviStudent*" }, QDir::AllEntries | QDir::System), QStringList());
    // The log tells how it ended.
    const QStringList logs = QDir("appdata/log").entryList(QDir::Files);
    QCOMPARE(logs.size(), 1);
    QFile log("appdata/log/" + logs.first());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("ended by signal 15"));
}

void TestProgram::aStartOnAFullDiskIsTold_data()
{
    QTest::addColumn<bool>("earlierStart");
    QTest::newRow("the data of an earlier start") << true;
    QTest::newRow("a first start") << false;
}

// The data folder on a small file system of its own, filled; where none can be mounted, a file size limit of 0
// for the client stands for the disk.
void TestProgram::aStartOnAFullDiskIsTold()
{
    QFETCH(bool, earlierStart);
    const QString appdata = m_work->filePath("appdata");
    const bool mounted = QProcess::execute("mount", { "-t", "tmpfs", "-o", "size=4m", "tmpfs", appdata }) == 0;
    qInfo().noquote() << (mounted ? "the data folder is on a 4 MB file system of its own"
                                  : "no file system can be mounted here: a file size limit stands for the disk");
    struct Unmount
    {
        QString folder;
        ~Unmount()
        {
            if (!folder.isEmpty())
                QProcess::execute("umount", { folder });
        }
    } unmount { mounted ? appdata : QString() };

    if (earlierStart) {
        QProcess first;
        QVERIFY(startUntilReady(first, appdata));
        first.terminate();
        QVERIFY(first.waitForFinished(15000));
    }
    if (mounted) {
        QFile filler(appdata + "/filler.bin");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) { }
    }

    QProcess program;
    QProcessEnvironment env = environment();
    env.insert("TAVI_TEST_ACCEPT_MESSAGE_BOXES", "1");
    program.setProcessEnvironment(env);
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (!mounted) {
            limit = std::make_unique<FileSizeLimit>(rlim_t(0));
            QVERIFY(limit->isSet());
        }
        program.start(QStringLiteral(TAVI_STUDENT), { "--host-http-addr", "127.0.0.1", "--host-http-port", "9" });
        QVERIFY(program.waitForStarted());
    }
    QByteArray told;
    const QByteArray box = QString::fromUtf8("message box: 磁盘空间不足（剩余 ").toUtf8();
    QTRY_VERIFY_WITH_TIMEOUT((told += program.readAllStandardError()).contains(box), 30000);
    if (earlierStart) {
        // Told over its login window, it goes on.
        QVERIFY2(told.contains(QString::fromUtf8("日志、设置和收到的文件暂时无法保存").toUtf8()), told.constData());
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(15000));
        // What the earlier start stored is whole.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "stored");
            db.setDatabaseName(appdata + "/ESystemData2");
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("PRAGMA integrity_check") && query.next());
            QCOMPARE(query.value(0).toString(), QString("ok"));
            QVERIFY(query.exec("SELECT count(*) FROM UserFile") && query.next());
            db.close();
        }
        QSqlDatabase::removeDatabase("stored");
        QFile settings(appdata + "/config.ini");
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("isread"));
    } else {
        // No database can be made: it says why, and ends (it may have ended already).
        QVERIFY(program.state() == QProcess::NotRunning || program.waitForFinished(15000));
        told += program.readAllStandardError();
        QVERIFY2(told.contains(QString::fromUtf8("程序无法创建数据文件").toUtf8()), told.constData());
        QCOMPARE(program.exitCode(), 1);
    }
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
