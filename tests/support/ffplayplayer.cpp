/*
 * Runs ffplay as a child process that plays an address into a named sink on a test's PulseAudio
 * server, its pictures drawn offscreen. The constructor keeps the server's address and the sink
 * name; start() finds the tool, builds its environment and arguments, and launches it with its
 * error stream written into the object's temporary folder. errorOutput() joins any reason start()
 * recorded with that log.
 */
#include "tests/support/ffplayplayer.h"

#include "tests/support/childprocess.h"
#include "tests/support/pulseaudioserver.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

FfplayPlayer::FfplayPlayer(const PulseAudioServer &server, const QString &sinkName)
    : m_serverAddress(server.address())
    , m_sinkName(sinkName)
    , m_process(new ChildProcess())
{ }

FfplayPlayer::~FfplayPlayer()
{
    stop();
    delete m_process;
}

bool FfplayPlayer::start(const QString &url)
{
    // An empty path means no ffplay was found on the search path; m_error keeps the reason for
    // errorOutput().
    const QString program = QStandardPaths::findExecutable("ffplay");
    if (program.isEmpty()) {
        m_error = "ffplay is not installed (it comes with ffmpeg)";
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = "no temporary folder for its log";
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_SERVER", m_serverAddress);
    environment.insert("PULSE_SINK", m_sinkName);
    environment.insert("SDL_AUDIODRIVER", "pulseaudio");
    environment.insert("SDL_VIDEODRIVER", "offscreen");
    // What the server grants it, as our output's.
    environment.remove("PULSE_LATENCY_MSEC");
    m_process->setProcessEnvironment(environment);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // The log lies in m_dir, whose validity was checked above, and errorOutput() reads it back
    // from there.
    m_process->setStandardErrorFile(m_dir.filePath("stderr.log"));
    const QStringList arguments { "-hide_banner", "-loglevel", "error", "-nostats", "-fflags", "nobuffer", "-flags",
        "low_delay", "-framedrop", "-i", url };
    if (!m_process->startProgram(program, arguments)) {
        m_error = "ffplay did not start: " + m_process->errorString();
        return false;
    }
    return true;
}

void FfplayPlayer::stop()
{
    m_process->stop();
}

bool FfplayPlayer::isRunning() const
{
    return m_process->isRunning();
}

QString FfplayPlayer::errorOutput() const
{
    QFile file(m_dir.filePath("stderr.log"));
    const QString log = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    // Example: with m_error "ffplay did not start: X" and a log "Y", the result is that error, a
    // newline, then Y; without m_error it is the log alone, which is empty when the file cannot be
    // opened.
    return m_error.isEmpty() ? log : m_error + (log.isEmpty() ? QString() : "\n" + log);
}
