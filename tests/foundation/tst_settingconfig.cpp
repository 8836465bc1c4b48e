/*
 * Checks the one shared SettingConfig instance against its ini file. Values set through it must
 * read back the same through it and through a separate QSettings reader. The file's path must be
 * fixed by the working directory in effect at first use. All tests share that instance and file,
 * so keys from earlier tests stay in place for later ones. Further tests cover reads and writes
 * from pool threads, and a write refused under a zero file size limit; after that refusal, the
 * next accepted write must carry the held value to disk too.
 */
#include "tests/support/filesizelimit.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "vrek/utils/settingconfig.h"

#include <QDir>
#include <QSettings>
#include <QThread>
#include <QtConcurrent/QtConcurrent>
#include <QtTest>

class TestSettingConfig : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void roundTrip_data();
    void roundTrip();
    void absentKeyIsEmptyText();
    void fileStaysWhereItWasFirstBuilt();
    void writtenThroughAtOnce();
    void anotherThreadReadsWhatWasWritten();
    void firstUseFromManyThreads();
    void aWriteTheDiskRefusesIsSaidAndTheNextOneCounts();

private:
    // Owned for the whole run and deleted in cleanupTestCase; it is made before m_firstDir is
    // read, so the recorded path is the one in effect once it exists.
    TempWorkDir *m_work = nullptr;
    // Every test expects config.ini directly under this directory, because the instance's file
    // path is taken on first use.
    QString m_firstDir;
};

void TestSettingConfig::initTestCase()
{
    // The settings are first used from pool threads too, which log there, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    m_work = new TempWorkDir;
    QVERIFY(m_work->isValid());
    m_firstDir = QDir::currentPath();
}

void TestSettingConfig::cleanupTestCase()
{
    delete m_work;
}

void TestSettingConfig::roundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("remember flag") << "isread/flag"
                                   << "1";
    QTest::newRow("user code") << "userinfo/usercode"
                               << "student01";
    // Characters that URL or ini escaping could alter must come back byte for byte through both
    // readers.
    QTest::newRow("password with signs") << "userinfo/password"
                                         << "a+b&c=d#e%f;g h";
    QTest::newRow("domain") << "domain/dns"
                            << "school.example.com";
    // Non-ASCII text must survive the ini file unchanged when read by a separate QSettings.
    QTest::newRow("chinese device") << "AudioDevice/Micro" << QString::fromUtf8("Windows默认设备");
    // An empty value must still be stored and read back as empty text.
    QTest::newRow("empty value") << "CameraDevice/name"
                                 << "";
}

void TestSettingConfig::roundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    SettingConfig::getSetting().setValue(key, value);
    QCOMPARE(SettingConfig::getSetting().getValue(key), value);
    // And a fresh reader of the file sees it too.
    QSettings reader(m_firstDir + "/config.ini", QSettings::IniFormat);
    // A separate reader of the file sees the value only if setValue wrote it out, not just held it
    // in memory.
    QCOMPARE(reader.value(key).toString(), value);
}

void TestSettingConfig::absentKeyIsEmptyText()
{
    const QString value = SettingConfig::getSetting().getValue("never/written");
    QVERIFY(value.isEmpty());
    // An absent key must give an empty but non-null QString, which a default-constructed QString
    // would not be.
    QVERIFY(!value.isNull());
}

void TestSettingConfig::fileStaysWhereItWasFirstBuilt()
{
    SettingConfig &settings = SettingConfig::getSetting();
    QCOMPARE(settings.fileName(), m_firstDir + "/config.ini");
    {
        // A second work directory is made while the instance already exists; the write must still
        // land in the first directory's file.
        TempWorkDir elsewhere;
        settings.setValue("lockScreen/flag", "1");
        QVERIFY(!QFile::exists(elsewhere.filePath("config.ini")));
    }
    QVERIFY(QFile::exists(m_firstDir + "/config.ini"));
}

void TestSettingConfig::writtenThroughAtOnce()
{
    SettingConfig::getSetting().setValue("DeviceSet/initial", "1");
    QFile file(m_firstDir + "/config.ini");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The raw bytes are passed as the failure message, so a mismatch shows the file as it actually
    // is.
    QVERIFY2(content.contains("[DeviceSet]") && content.contains("initial=1"), content.constData());
}

void TestSettingConfig::anotherThreadReadsWhatWasWritten()
{
    QFuture<void> writer = QtConcurrent::run([] { SettingConfig::getSetting().setValue("domain/dns", "threaded"); });
    // Waiting on the writer before the reader starts orders the two pool tasks, so the read must
    // see the value across threads.
    writer.waitForFinished();
    QFuture<QString> reader = QtConcurrent::run([] { return SettingConfig::getSetting().getValue("domain/dns"); });
    QCOMPARE(reader.result(), QString("threaded"));
}

void TestSettingConfig::firstUseFromManyThreads()
{
    // Many threads reading and writing at once stay consistent.
    QList<QFuture<void>> futures;
    // Each of the eight tasks owns one key and writes 0 to 49 into it; since no other task touches
    // that key, each must end at 49, the last i.
    for (int t = 0; t < 8; ++t) {
        futures.append(QtConcurrent::run([t] {
            for (int i = 0; i < 50; ++i) {
                const QString key = QString("stress/k%1").arg(t);
                SettingConfig::getSetting().setValue(key, QString::number(i));
                SettingConfig::getSetting().getValue(key);
            }
        }));
    }
    for (QFuture<void> &future : futures)
        future.waitForFinished();
    for (int t = 0; t < 8; ++t)
        QCOMPARE(SettingConfig::getSetting().getValue(QString("stress/k%1").arg(t)), QString("49"));
}

// The process's file size limit stands for a full disk: the file is replaced whole, so a refused write leaves the
// earlier one.
void TestSettingConfig::aWriteTheDiskRefusesIsSaidAndTheNextOneCounts()
{
    SettingConfig &setting = SettingConfig::getSetting();
    QVERIFY(setting.setValue("userinfo/usercode", "student01"));
    QVERIFY(!setting.lastWriteFailed());
    {
        // While noRoom is in scope any write that grows a file is refused; the test expects room
        // again once the block ends.
        FileSizeLimit noRoom(0);
        QVERIFY(noRoom.isSet());
        // The refusal must show both in setValue's return value and in lastWriteFailed.
        QVERIFY(!setting.setValue("lockScreen/flag", "held"));
        QVERIFY(setting.lastWriteFailed());
    }
    // Held for this run, not written.
    QCOMPARE(setting.getValue("lockScreen/flag"), QString("held"));
    QFile onDisk(setting.fileName());
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    const QByteArray before = onDisk.readAll();
    QVERIFY(before.contains("usercode=student01"));
    // The on-disk file must still be the one from before the refusal: the old usercode is present
    // and the refused value is absent.
    QVERIFY(!before.contains("held"));

    // Room again: the next write is told as written, and brings what was held with it.
    QVERIFY(setting.setValue("userinfo/usercode", "student02"));
    QVERIFY(!setting.lastWriteFailed());
    QFile again(setting.fileName());
    QVERIFY(again.open(QIODevice::ReadOnly));
    const QByteArray after = again.readAll();
    // The next accepted write must bring the held flag to disk together with the new usercode.
    QVERIFY(after.contains("flag=held"));
    QVERIFY(after.contains("usercode=student02"));
}

QTEST_GUILESS_MAIN(TestSettingConfig)
#include "tst_settingconfig.moc"
