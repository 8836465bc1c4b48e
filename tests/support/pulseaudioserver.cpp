/*
 * Runs a private pulseaudio daemon out of a temporary folder, with a start script this code
 * writes, and reports it started only once its unix socket accepts a connection. start() builds
 * the child's environment and script, launches it through ChildProcess and polls with
 * waitUntilAnswering(); stop(), pause() and resume() go straight to the same ChildProcess. The
 * socket path inside m_dir is shared by address(), the script and the poll, so all three must name
 * the same file. useEnvironment() creates at most one PulseServerAddress, which sets PULSE_SERVER
 * for this process and restores it when the server object is destroyed.
 */
#include "tests/support/pulseaudioserver.h"

#include "tests/support/childprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

PulseAudioServer::PulseAudioServer()
    : PulseAudioServer(Options())
{ }

PulseAudioServer::PulseAudioServer(const Options &options)
    : m_options(options)
    , m_process(new ChildProcess())
{ }

PulseAudioServer::~PulseAudioServer()
{
    // The child is stopped before its ChildProcess is deleted; m_address is a member, so
    // PULSE_SERVER is restored only after this body has run.
    stop();
    delete m_process;
}

QString PulseAudioServer::address() const
{
    return QStringLiteral("unix:") + m_dir.filePath("native");
}

void PulseAudioServer::useEnvironment()
{
    // Later calls keep the first PulseServerAddress, so the value restored at the end is the one
    // from before the first call.
    if (!m_address)
        m_address = std::make_unique<PulseServerAddress>(address());
}

bool PulseAudioServer::start(int timeoutMs)
{
    const QString program = QStandardPaths::findExecutable("pulseaudio");
    // m_dir is invalid when the temporary folder could not be made; nothing is started then.
    if (!m_dir.isValid() || program.isEmpty())
        return false;
    const QString dir = m_dir.path();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every runtime and state path points into the temporary folder, so the server reads and
    // writes nothing of the user's.
    environment.insert("XDG_RUNTIME_DIR", dir);
    environment.insert("HOME", dir);
    environment.insert("PULSE_RUNTIME_PATH", dir);
    environment.insert("PULSE_STATE_PATH", dir);
    // An address inherited from this process, such as one set by useEnvironment(), must not reach
    // the child.
    environment.remove("PULSE_SERVER");
    // A server that finds a session bus claims the bus name every server of the session shares: a second one,
    // of a test beside it, then ends at its start. Run from a desktop's terminal, the test's servers see none.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("DISPLAY");
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // stdout and stderr go merged into the log file that log() reads back.
    m_process->setStandardOutputFile(m_dir.filePath("pulseaudio.log"));
    // Our own start script in place of the machine's: only these modules, nothing that reaches real sound.
    QFile script(m_dir.filePath("start.pa"));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // %2 appears twice and QString::arg with several strings fills each marker everywhere, so the
    // sink name lands in all three places.
    QString commands = QString("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                               "load-module module-null-sink sink_name=%2 sink_properties='device.description=\"%3\"'\n"
                               "set-default-sink %2\n")
                           .arg(m_dir.filePath("native"), m_options.sinkName, m_options.sinkDescription);
    for (const QString &sink : m_options.otherSinks)
        commands += QString("load-module module-null-sink sink_name=%1\n").arg(sink);
    if (m_options.microphone) {
        commands += QString("load-module module-sine-source source_name=%1 frequency=%2\n"
                            "update-source-proplist %1 device.description=\"%3\"\n"
                            "set-default-source %1\n")
                        .arg(m_options.sourceName)
                        .arg(m_options.toneHz)
                        .arg(m_options.sourceDescription);
    }
    script.write(commands.toUtf8());
    script.close();
    // -n skips the default script and -F loads ours; no daemonizing keeps the server as the child
    // that stop() ends; an exit idle time of -1 keeps it running without clients.
    const QStringList arguments { "-n", "-F", script.fileName(), "--daemonize=no", "--use-pid-file=no",
        "--exit-idle-time=-1", "--realtime=no", "--high-priority=no", "--disable-shm=yes", "--log-target=stderr" };
    if (!m_process->startProgram(program, arguments))
        return false;
    // A server that never answered is stopped so it does not linger after a failed start.
    if (!waitUntilAnswering(timeoutMs)) {
        stop();
        return false;
    }
    return true;
}

bool PulseAudioServer::waitUntilAnswering(int timeoutMs) const
{
    const QString socketPath = m_dir.filePath("native");
    QDeadlineTimer deadline(timeoutMs);
    // The loop also ends when the child exits early, for instance on a bad start script.
    while (!deadline.hasExpired() && m_process->isRunning()) {
        // The socket file can exist before the server listens, so only a connection that succeeds
        // counts.
        if (QFile::exists(socketPath)) {
            QLocalSocket socket;
            socket.connectToServer(socketPath);
            // Each try may take up to 200 ms plus the 20 ms pause, so the deadline can be passed
            // by about that much.
            if (socket.waitForConnected(200)) {
                socket.abort();
                return true;
            }
        }
        QThread::msleep(20);
    }
    return false;
}

void PulseAudioServer::stop()
{
    m_process->stop();
}

bool PulseAudioServer::isRunning() const
{
    return m_process->isRunning();
}

bool PulseAudioServer::pause()
{
    return m_process->pause();
}

bool PulseAudioServer::resume()
{
    return m_process->resume();
}

QString PulseAudioServer::log() const
{
    QFile file(m_dir.filePath("pulseaudio.log"));
    // Empty before the first start or when the log cannot be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

PulseServerAddress::PulseServerAddress(const QString &address)
    : m_previous(qgetenv("PULSE_SERVER"))
{
    qputenv("PULSE_SERVER", address.toLocal8Bit());
}

PulseServerAddress::~PulseServerAddress()
{
    if (m_previous.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", m_previous);
}
