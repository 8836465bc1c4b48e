/*
 * Runs ffmpeg as a child process that generates test sound and pictures and publishes them as FLV
 * to a URL. arguments builds the whole command line from Options. start stops any earlier run,
 * logs stderr into the temporary directory and has ffmpeg write its progress there. It then waits
 * until that progress shows the output clock past zero. restart keeps the URL and swaps in new
 * options; the remaining methods pass through to the child process.
 */
#include "tests/support/ffmpegpublisher.h"

#include "tests/support/childprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <cmath>

FfmpegPublisher::FfmpegPublisher()
    : FfmpegPublisher(Options())
{ }

FfmpegPublisher::FfmpegPublisher(const Options &options)
    : m_options(options)
    , m_process(new ChildProcess())
{ }

FfmpegPublisher::~FfmpegPublisher()
{
    stop();
    delete m_process;
}

QStringList FfmpegPublisher::arguments(const Options &options, const QString &url, const QString &progressFile)
{
    QStringList args { "-hide_banner", "-loglevel", "error", "-nostdin" };
    // Read as it is made: in real time, or at the publisher's own clock.
    const QStringList pace = options.clockRate == 1.0
        ? QStringList { "-re" }
        : QStringList { "-readrate", QString::number(options.clockRate, 'f', 4) };
    if (options.video) {
        const QString size = QString("%1x%2").arg(options.width).arg(options.height);
        QString graph = QString("color=c=%1:s=%2:r=%3").arg(options.color, size).arg(options.frameRate);
        if (options.beepSeconds > 0) {
            // The white box covers the frame while mod(t, beepSeconds) is below flashSeconds: with
            // beepSeconds 2 it shows during 0 to 0.1 s, 2 to 2.1 s, and so on.
            graph = QString("color=c=black:s=%1:r=%2,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:"
                            "enable='lt(mod(t,%3),%4)'")
                        .arg(size)
                        .arg(options.frameRate)
                        .arg(options.beepSeconds)
                        .arg(Options::flashSeconds);
        } else if (!options.pattern.isEmpty()) {
            graph = QString("%1=s=%2:r=%3").arg(options.pattern, size).arg(options.frameRate);
        } else if (!options.rightColor.isEmpty()) {
            // With width 320 the right source is 160 wide and overlaid at x 160; with width 321 it
            // is 161 wide at x 160.
            const int half = options.width / 2;
            graph = QString("%1[l];color=c=%2:s=%3x%4:r=%5[r];[l][r]overlay=x=%6[out0]")
                        .arg(graph, options.rightColor)
                        .arg(options.width - half)
                        .arg(options.height)
                        .arg(options.frameRate)
                        .arg(half);
        }
        if (!options.pictureSelect.isEmpty())
            graph += QString(",select='%1'").arg(options.pictureSelect);
        // allf=t makes the noise temporal, so it changes on every picture.
        if (options.noise > 0)
            graph += QString(",noise=alls=%1:allf=t").arg(options.noise);
        args << pace << "-f"
             << "lavfi"
             << "-i" << graph;
    }
    if (options.audio) {
        args << pace << "-f"
             << "lavfi"
             << "-i"
             << (options.beepSeconds > 0
                        ? QString("sine=frequency=1000:sample_rate=%1,volume=volume=%4:enable='gte(mod(t,%2),%3)'")
                              .arg(options.sampleRate)
                              .arg(options.beepSeconds)
                              .arg(Options::flashSeconds)
                              .arg(options.hum)
                        : QString("sine=frequency=%1:sample_rate=%2").arg(options.toneHz).arg(options.sampleRate));
    }
    if (options.video) {
        // Pictures per keyframe interval, at least 1: 1.0 s at 25 fps gives 25, and 0.01 s gives
        // 0.25, which rounds to 0 and is raised to 1.
        const int gop = qMax(1, int(std::lround(options.keyframeSeconds * options.frameRate)));
        args << "-c:v"
             << "libx264";
        if (options.encoderLooksAhead)
            args << "-bf"
                 << "0";
        else
            args << "-preset"
                 << "ultrafast"
                 << "-tune"
                 << "zerolatency";
        // Equal -g and -keyint_min with scene-cut detection off keep keyframes at a fixed spacing.
        args << "-pix_fmt"
             << "yuv420p"
             << "-g" << QString::number(gop) << "-keyint_min" << QString::number(gop) << "-sc_threshold"
             << "0";
        if (options.bFrames > 0)
            args << "-bf" << QString::number(options.bFrames);
        // With pictures dropped, a count-based interval would stretch in time, so keyframes are
        // forced when t passes each multiple of keyframeSeconds.
        if (!options.pictureSelect.isEmpty())
            args << "-fps_mode"
                 << "vfr"
                 << "-force_key_frames" << QString("expr:gte(t,n_forced*%1)").arg(options.keyframeSeconds);
    }
    if (options.audio) {
        args << "-c:a"
             << "aac"
             << "-ar" << QString::number(options.sampleRate) << "-ac" << QString::number(options.channels);
    }
    // Each packet leaves as it is made, as a live encoder sends it, not gathered into 32 KB writes.
    if (options.beepSeconds > 0)
        args << "-flush_packets"
             << "1";
    // ffmpeg writes key=value progress blocks, including out_time_us, to the file every 0.1 s;
    // waitUntilSending reads them.
    args << "-f"
         << "flv" << url << "-progress" << progressFile << "-stats_period"
         << "0.1";
    return args;
}

bool FfmpegPublisher::start(const QString &url, int timeoutMs)
{
    stop();
    // Fails before launching when the temporary directory could not be created.
    if (!m_dir.isValid())
        return false;
    m_url = url;
    const QString progress = m_dir.filePath("progress.txt");
    // Removed so that a file from the previous run cannot signal progress before the new process
    // writes its own.
    QFile::remove(progress);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(m_dir.filePath("stderr.log"));
    if (!m_process->startProgram("ffmpeg", arguments(m_options, url, progress)))
        return false;
    return waitUntilSending(timeoutMs);
}

bool FfmpegPublisher::restart(const Options &options, int timeoutMs)
{
    m_options = options;
    return start(m_url, timeoutMs);
}

bool FfmpegPublisher::waitUntilSending(int timeoutMs) const
{
    const QRegularExpression outTime("out_time_us=(\\d+)");
    QDeadlineTimer deadline(timeoutMs);
    // Polls every 20 ms until the deadline or until ffmpeg exits; the whole file is re-read each
    // time because ffmpeg appends blocks, and any out_time_us above 0 counts.
    while (!deadline.hasExpired() && m_process->isRunning()) {
        QFile file(m_dir.filePath("progress.txt"));
        if (file.open(QIODevice::ReadOnly)) {
            auto matches = outTime.globalMatch(QString::fromUtf8(file.readAll()));
            while (matches.hasNext()) {
                if (matches.next().captured(1).toLongLong() > 0)
                    return true;
            }
        }
        QThread::msleep(20);
    }
    return false;
}

void FfmpegPublisher::stop()
{
    m_process->stop();
}

bool FfmpegPublisher::isRunning() const
{
    return m_process->isRunning();
}

bool FfmpegPublisher::pause()
{
    return m_process->pause();
}

bool FfmpegPublisher::resume()
{
    return m_process->resume();
}

qint64 FfmpegPublisher::pid() const
{
    return m_process->pid();
}

QString FfmpegPublisher::errorOutput() const
{
    // Empty when the log cannot be opened, as before the first start.
    QFile file(m_dir.filePath("stderr.log"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
