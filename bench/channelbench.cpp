// The running client's single-instance channel against local programs that connect, say nothing and come back the
// moment they are closed. The client is the real program (its login window, offscreen, servers that do not exist),
// the peers another process; the client's processor time is read from /proc over the same window, idle first, and
// real later starts (the program itself started again) are timed meanwhile. See bench/README.md.
//
//   channel_bench [--client PATH] [--peers 5,16] [--seconds 12] [--starts 3]
//   channel_bench --peer-process SOCKET PEERS SECONDS   (the peers' side, started by the bench itself)
#include "tests/support/returninglocalpeers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {
// Processor time of a process, in seconds, from /proc.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // After the command's closing parenthesis: state is field 3, utime field 14, stime field 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// The peers (ReturningLocalPeers) for the seconds given; prints the connections the client closed.
int peerProcess(const QString &path, int peers, int seconds)
{
    ReturningLocalPeers returning(path, peers);
    ::sleep(unsigned(seconds));
    returning.stop();
    std::printf("%d\n", returning.comebacks());
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && std::strcmp(argv[1], "--peer-process") == 0)
        return peerProcess(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption clientOption("client", "the client program", "path", QStringLiteral(TAVI_STUDENT));
    const QCommandLineOption peersOption("peers", "numbers of peers, one run each", "list", "5,16");
    const QCommandLineOption secondsOption("seconds", "how long each run floods", "seconds", "12");
    const QCommandLineOption startsOption("starts", "later starts timed during each run", "count", "3");
    parser.addOptions({ clientOption, peersOption, secondsOption, startsOption });
    parser.process(application);
    const int seconds = parser.value(secondsOption).toInt();
    QTextStream out(stdout);

    QTemporaryDir runtime;
    QTemporaryDir data;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("TAVI_APPDATA", data.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TAVI_TEST_ACCEPT_MESSAGE_BOXES", "1");
    QProcess client;
    client.setProcessEnvironment(env);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    client.start(parser.value(clientOption), { "--host-http-addr", "127.0.0.1", "--host-http-port", "9" });
    if (!client.waitForStarted()) {
        out << "the client did not start\n";
        return 1;
    }
    QString socket;
    const bool listening = QTest::qWaitFor(
        [&] {
            const QStringList sockets = QDir(runtime.path()).entryList({ "*.socket" }, QDir::System);
            socket = sockets.isEmpty() ? QString() : runtime.filePath(sockets.first());
            return !socket.isEmpty();
        },
        30000);
    if (!listening) {
        out << "the client does not listen\n";
        return 1;
    }
    // Its login window settles first.
    QTest::qWait(3000);
    const auto measure = [&](int ms) {
        const double before = cpuSeconds(client.processId());
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(ms);
        return 100.0 * (cpuSeconds(client.processId()) - before) / (double(clock.elapsed()) / 1000.0);
    };
    out << "client " << parser.value(clientOption) << ", idle: " << QString::number(measure(seconds * 1000), 'f', 2)
        << " % of a core, load " << loadAverage() << "\n";
    out.flush();

    for (const QString &count : parser.value(peersOption).split(',')) {
        QProcess peers;
        peers.start(QCoreApplication::applicationFilePath(),
            { "--peer-process", socket, count, QString::number(seconds) });
        peers.waitForStarted();
        QTest::qWait(500);
        const double before = cpuSeconds(client.processId());
        QElapsedTimer clock;
        clock.start();
        // Later starts, spread over the flood: answered by the client (it tells the student), or not.
        QStringList starts;
        const int startCount = parser.value(startsOption).toInt();
        for (int i = 0; i < startCount; ++i) {
            QTest::qWait(qMax(0, (seconds - 2) * 1000 / qMax(1, startCount) - 1000));
            QProcess later;
            later.setProcessEnvironment(env);
            QElapsedTimer took;
            took.start();
            later.start(parser.value(clientOption), QStringList());
            later.waitForFinished(20000);
            const bool toldItself = later.readAllStandardError().contains("message box:");
            starts.append(QStringLiteral("%1 ms%2").arg(took.elapsed()).arg(toldItself ? " (not answered)" : ""));
        }
        peers.waitForFinished(seconds * 1000 + 30000);
        const double cpu = 100.0 * (cpuSeconds(client.processId()) - before) / (double(clock.elapsed()) / 1000.0);
        out << count << " peers, " << seconds << " s: " << peers.readAllStandardOutput().trimmed()
            << " connections, client " << QString::number(cpu, 'f', 2) << " % of a core, load " << loadAverage()
            << "; later starts: " << starts.join(", ") << "\n";
        out.flush();
    }
    client.terminate();
    if (!client.waitForFinished(10000))
        client.kill();
    return 0;
}
