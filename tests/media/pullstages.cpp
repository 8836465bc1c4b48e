/*
 * Drives a pull's read, audio and video stages from a test thread, each stage placed on a QThread
 * of its own. Requests go to a stage as queued calls, and the answer signal is caught by a
 * QSignalSpy while the caller keeps processing events until it arrives. Pictures collect in a
 * mutex-guarded list, the decode results set atomic loop flags on the emitting thread, and read
 * exits are counted. stop() must run while the threads still run, which the destructor ensures
 * before quitting and joining them.
 */
#include "tests/media/pullstages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <sys/syscall.h>
#include <unistd.h>

#include <functional>

namespace {
// Checks the condition first, so one that already holds returns true even with a zero timeout.
// Between tries it processes events for up to 10 ms, so queued signals to objects on this thread
// (spies, counters) get delivered, then sleeps 5 ms.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

long threadIdOf(QObject *stage)
{
    long tid = 0;
    // Runs the lambda on the stage's thread and blocks until it is done, so gettid gives that
    // thread's kernel id; called from the stage's own thread this would deadlock.
    QMetaObject::invokeMethod(
        stage, [&tid] { tid = long(syscall(SYS_gettid)); }, Qt::BlockingQueuedConnection);
    return tid;
}

long voluntarySwitches(long tid)
{
    // Per-thread Linux status file; a line "voluntary_ctxt_switches:\t42" yields 42, and an
    // unreadable file or missing line yields -1.
    QFile status(QString("/proc/self/task/%1/status").arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
    return -1;
}
} // namespace

PullStages::PullStages()
    : read(new PullReadAllStream(&context))
    , audio(new PullAudioStream(&context))
    , video(new PullVideoStream(&context))
{
    m_readThread.setObjectName("Pull Read test");
    m_audioThread.setObjectName("Pull Audio test");
    m_videoThread.setObjectName("Pull Video test");
    read->moveThread(&m_readThread);
    audio->moveThread(&m_audioThread);
    video->moveThread(&m_videoThread);
    m_readThread.start();
    m_audioThread.start();
    m_videoThread.start();
    // Read only after the threads are started, since the blocking call needs the stage's thread to
    // run it.
    m_audioTid = threadIdOf(audio);
    m_videoTid = threadIdOf(video);
    connect(video, &PullVideoStream::showVideoImageOut, this, [this](const QImage &image) {
        QMutexLocker lock(&m_mutex);
        m_pictures.append({ QDateTime::currentMSecsSinceEpoch(), image });
    });
    // Delivered queued to this object's thread, so the count rises only while events are
    // processed, as inside waitUntil.
    connect(read, &PullReadAllStream::readStreamExitOut, this, [this](uchar) { ++m_readExits; });
    // Direct connection: the flag is set on the stage's thread as the signal is emitted, which is
    // why the flags are atomic and stop() can see a loop end without events.
    connect(
        audio, &PullAudioStream::audioDecodeResultOut, this,
        [this](PullAudioStream::AudioDecodeType type) { m_audioLoop = type == PullAudioStream::AudioDecodeStarted; },
        Qt::DirectConnection);
    connect(
        video, &PullVideoStream::videoDecodeResultOut, this,
        [this](PullVideoStream::VideoDecodeType type) { m_videoLoop = type == PullVideoStream::VideoDecodeStarted; },
        Qt::DirectConnection);
}

PullStages::~PullStages()
{
    // Must come before quit(), because the resets in stop() are blocking calls onto these threads;
    // the stages are deleted only after every thread has been joined.
    stop();
    m_readThread.quit();
    m_audioThread.quit();
    m_videoThread.quit();
    m_readThread.wait();
    m_audioThread.wait();
    m_videoThread.wait();
    delete read;
    delete audio;
    delete video;
}

bool PullStages::open(const QString &url)
{
    return context.openInput(url) == PullStreamContext::OpenOk;
}

int PullStages::initialiseVideo()
{
    // The spy exists before the queued request, so the answer cannot come before it listens; the
    // result is the first argument of the first answer, or -1 after 5 s.
    QSignalSpy result(video, &PullVideoStream::videoInitialResultOut);
    QMetaObject::invokeMethod(video, "videoInitialIn", Qt::QueuedConnection);
    if (!waitUntil([&] { return !result.isEmpty(); }, 5000))
        return -1;
    return result.first().first().value<PullVideoStream::VideoInitialType>();
}

int PullStages::initialiseAudio(bool playAudio)
{
    QSignalSpy result(audio, &PullAudioStream::audioInitialResultOut);
    QMetaObject::invokeMethod(audio, "audioInitialIn", Qt::QueuedConnection, Q_ARG(bool, playAudio));
    if (!waitUntil([&] { return !result.isEmpty(); }, 5000))
        return -1;
    return result.first().first().value<PullAudioStream::AudioInitialType>();
}

bool PullStages::startVideo()
{
    QSignalSpy result(video, &PullVideoStream::videoDecodeResultOut);
    QMetaObject::invokeMethod(video, "videoDecodeIn", Qt::QueuedConnection);
    return waitUntil([&] { return !result.isEmpty(); }, 5000)
        && result.first().first().value<PullVideoStream::VideoDecodeType>() == PullVideoStream::VideoDecodeStarted;
}

bool PullStages::startAudio()
{
    QSignalSpy result(audio, &PullAudioStream::audioDecodeResultOut);
    QMetaObject::invokeMethod(audio, "audioDecodeIn", Qt::QueuedConnection);
    return waitUntil([&] { return !result.isEmpty(); }, 5000)
        && result.first().first().value<PullAudioStream::AudioDecodeType>() == PullAudioStream::AudioDecodeStarted;
}

void PullStages::startRead()
{
    QMetaObject::invokeMethod(read, "startReadStream", Qt::QueuedConnection);
}

bool PullStages::startPull(bool withAudio, bool withVideo, bool playAudio)
{
    QElapsedTimer clock;
    clock.start();
    const auto fail = [&](const QString &step, int result) {
        // For example "the sound's decoding (answer 0) after 120 ms"; for a failed start the
        // answer is the initialisation's result, not the decoder's.
        m_startFailure = QStringLiteral("%1 (answer %2) after %3 ms").arg(step).arg(result).arg(clock.elapsed());
        return false;
    };
    m_startFailure.clear();
    // Bits of the streams the open did not find; audio missing and video found leaves only the
    // audio bit, and that stage is started after the read reports it.
    unsigned char awaited = 0;
    if (withAudio) {
        const int result = initialiseAudio(playAudio);
        if (result == PullAudioStream::AudioStreamNotFound)
            awaited |= PullStreamContext::audioBit;
        else if (result != PullAudioStream::AudioInitialSuccess)
            return fail("the sound's initialisation", result);
        else if (!startAudio())
            return fail("the sound's decoding", result);
    }
    if (withVideo) {
        const int result = initialiseVideo();
        if (result == PullVideoStream::VideoStreamNotFound)
            awaited |= PullStreamContext::videoBit;
        else if (result != PullVideoStream::VideoInitialSuccess)
            return fail("the pictures' initialisation", result);
        else if (!startVideo())
            return fail("the pictures' decoding", result);
    }
    context.setAwaitedStreams(awaited);
    QSignalSpy found(read, &PullReadAllStream::readStreamFoundOut);
    startRead();
    // A value of 3 waits for two finds, any other non-zero value for one, and zero for none; the
    // spy is made before the read starts so no find is missed.
    if (!waitUntil([&] { return found.size() == (awaited == 3 ? 2 : awaited ? 1 : 0); }, 3000))
        return fail(QStringLiteral("the read's finding of the late streams %1").arg(awaited), found.size());
    if (awaited & PullStreamContext::audioBit) {
        const int result = initialiseAudio(playAudio);
        if (result != PullAudioStream::AudioInitialSuccess)
            return fail("the late sound's initialisation", result);
        if (!startAudio())
            return fail("the late sound's decoding", result);
    }
    if (awaited & PullStreamContext::videoBit) {
        const int result = initialiseVideo();
        if (result != PullVideoStream::VideoInitialSuccess)
            return fail("the late pictures' initialisation", result);
        if (!startVideo())
            return fail("the late pictures' decoding", result);
    }
    return true;
}

bool PullStages::waitForReadExit(int timeoutMs)
{
    return waitUntil([this] { return m_readExits > 0; }, timeoutMs);
}

void PullStages::stop()
{
    // Called directly rather than queued onto the stages' threads.
    read->stopReadStream();
    audio->pullAudioStop();
    video->pullVideoStop();
    // Each wait lasts up to 3 s, so a stop against stuck loops takes about 9 s.
    const bool audioEnded = waitUntil([this] { return !m_audioLoop; }, 3000);
    const bool videoEnded = waitUntil([this] { return !m_videoLoop; }, 3000);
    waitUntil([this] { return !read->isRunning(); }, 3000);
    // A loop that did not end keeps its thread: resetting behind it would wait for ever.
    if (audioEnded)
        QMetaObject::invokeMethod(audio, "audioResetIn", Qt::BlockingQueuedConnection);
    if (videoEnded)
        QMetaObject::invokeMethod(video, "videoResetIn", Qt::BlockingQueuedConnection);
    // Freed only after the stages are reset.
    context.freeAVFormatContext();
}

QList<PullStages::Picture> PullStages::pictures() const
{
    QMutexLocker lock(&m_mutex);
    // A copy taken under the lock, so the caller can read it while the video thread appends.
    return m_pictures;
}

int PullStages::pictureCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_pictures.size();
}

void PullStages::clearPictures()
{
    QMutexLocker lock(&m_mutex);
    m_pictures.clear();
}

bool PullStages::waitForPictures(int n, int timeoutMs)
{
    // Counted from now: with 4 pictures and n = 3 it waits for 7, and clearPictures() in the
    // meantime can leave the target out of reach until the timeout.
    const int target = pictureCount() + n;
    return waitUntil([&] { return pictureCount() >= target; }, timeoutMs);
}

long PullStages::audioWakeups() const
{
    // The count read from /proc; -1 when the file or its line is missing.
    return voluntarySwitches(m_audioTid);
}

long PullStages::videoWakeups() const
{
    return voluntarySwitches(m_videoTid);
}
