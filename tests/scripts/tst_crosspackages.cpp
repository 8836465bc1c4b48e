#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Run
{
    int status = -1;
    QStringList lines;
    QString errors;
};

Run runBash(const QString &dir, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start("bash", args);
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        run.errors = "timed out";
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A copy of scripts/ that the test may change.
bool copyScripts(const QString &to)
{
    QDir(to).mkpath("scripts");
    const QDir from(QStringLiteral(SOURCE_DIR "/scripts"));
    for (const QString &name : from.entryList({"*.sh"}, QDir::Files)) {
        if (!QFile::copy(from.filePath(name), to + "/scripts/" + name))
            return false;
    }
    return true;
}
} // namespace

// scripts/cross-arm64.sh sorts every package of scripts/packages.sh: a tool for this machine, a library for arm64,
// data as it is, or none. A program taken for a library is installed for arm64, where its dependencies may not exist.
class TestCrossPackages : public QObject
{
    Q_OBJECT
private slots:
    void everyPackageIsSorted();
    void testToolsRunOnTheBuildMachine();
    void anUnsortedPackageStopsTheSetUp_data();
    void anUnsortedPackageStopsTheSetUp();
    void noDisplayRunLeavesOutEveryVariant();
};

void TestCrossPackages::everyPackageIsSorted()
{
    const Run run = runBash(SOURCE_DIR, {"scripts/cross-arm64.sh", "packages"});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QVERIFY(run.lines.contains("g++-aarch64-linux-gnu"));
    QVERIFY(run.lines.contains("qtbase5-dev:arm64"));
    QVERIFY(run.lines.contains("qemu-user-static"));
    QVERIFY(!run.lines.contains("clang"));
}

void TestCrossPackages::testToolsRunOnTheBuildMachine()
{
    const Run cross = runBash(SOURCE_DIR, {"scripts/cross-arm64.sh", "packages"});
    QCOMPARE(cross.status, 0);
    const Run tools = runBash(SOURCE_DIR,
        {"-c", "source scripts/packages.sh && printf '%s\\n' \"${TEST_PACKAGES[@]}\""});
    QCOMPARE(tools.status, 0);
    QVERIFY(tools.lines.contains("xfce4-panel"));
    for (const QString &tool : tools.lines) {
        QVERIFY2(!cross.lines.contains(tool + ":arm64"), qPrintable(tool + " is installed for arm64"));
        QVERIFY2(cross.lines.contains(tool), qPrintable(tool + " is not installed for the build machine"));
    }
}

void TestCrossPackages::anUnsortedPackageStopsTheSetUp_data()
{
    QTest::addColumn<QString>("added");
    QTest::newRow("a test tool") << "TEST_PACKAGES+=(xfce4-notifyd); PACKAGES+=(xfce4-notifyd)";
    QTest::newRow("a library") << "PACKAGES+=(libfoo-dev)";
}

void TestCrossPackages::anUnsortedPackageStopsTheSetUp()
{
    QFETCH(QString, added);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(copyScripts(dir.path()));
    QFile packages(dir.filePath("scripts/packages.sh"));
    QVERIFY(packages.open(QIODevice::Append));
    packages.write("\n" + added.toUtf8() + "\n");
    packages.close();
    const QString name = added.section('(', -1).section(')', 0, 0);

    const Run list = runBash(dir.path(), {"scripts/cross-arm64.sh", "packages"});
    QVERIFY(list.status != 0);
    QVERIFY2(list.errors.contains(name), qPrintable(list.errors));
    // The set-up stops before it installs anything; the tools it would run stand in here and only fail.
    QDir(dir.path()).mkpath("bin");
    for (const char *tool : {"apt-get", "debootstrap", "unshare", "dpkg"}) {
        QFile stand(dir.filePath(QStringLiteral("bin/") + tool));
        QVERIFY(stand.open(QIODevice::WriteOnly));
        stand.write("#!/bin/sh\necho ran >>\"$(dirname \"$0\")/../ran\"\nexit 97\n");
        stand.close();
        stand.setPermissions(stand.permissions() | QFileDevice::ExeOwner);
    }
    const Run setup = runBash(dir.path(), {"-c", "PATH=$PWD/bin:$PATH BUILD_ARM64=$PWD/b scripts/cross-arm64.sh setup"});
    QVERIFY(setup.status != 0);
    QVERIFY2(setup.errors.contains(name), qPrintable(setup.errors));
    QVERIFY(!QFile::exists(dir.filePath("ran")));
    QVERIFY(!QFile::exists(dir.filePath("b/chroot")));
}

// The display-free run leaves out every test that starts an X server, in every variant CTest runs it as (one per
// desktop, screen, scale or font), as the script's own listing of the tests it runs shows on this build's tree.
void TestCrossPackages::noDisplayRunLeavesOutEveryVariant()
{
    // Written apart, or this file would read as a display test's itself.
    const QByteArray display = QByteArray("Xvfb") + "Display";
    const QByteArray displayMain = QByteArray("xvfb") + "testmain.h";
    QStringList displayTests;
    QDirIterator files(QStringLiteral(SOURCE_DIR "/tests"), { "tst_*.cpp" }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        if (text.contains(display) || text.contains(displayMain))
            displayTests.append(QFileInfo(file.fileName()).completeBaseName());
    }
    QVERIFY(displayTests.contains("tst_classdesktop"));
    const Run all = runBash(SOURCE_DIR, { "scripts/cross-arm64.sh", "list", BINARY_DIR });
    const Run noDisplay = runBash(SOURCE_DIR, { "scripts/cross-arm64.sh", "--no-display", "list", BINARY_DIR });
    QVERIFY2(all.status == 0 && noDisplay.status == 0, qPrintable(all.errors + noDisplay.errors));
    // The display tests are there in their variants, and the others stay in the display-free run.
    QVERIFY(all.lines.filter(QRegularExpression("^tst_classdesktop@")).size() > 1);
    QVERIFY(all.lines.filter(QRegularExpression("^tst_screenlockwindows@")).size() > 1);
    QVERIFY(noDisplay.lines.contains("tst_tcpserver"));
    QVERIFY(noDisplay.lines.contains("tst_crosspackages"));
    int displayRuns = 0;
    for (const QString &test : all.lines) {
        const bool needsDisplay = displayTests.contains(test.section('@', 0, 0));
        displayRuns += needsDisplay ? 1 : 0;
        QVERIFY2(noDisplay.lines.contains(test) != needsDisplay, qPrintable(test));
    }
    QVERIFY(displayRuns > displayTests.size());
}

QTEST_GUILESS_MAIN(TestCrossPackages)
#include "tst_crosspackages.moc"
