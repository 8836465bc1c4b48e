/*
 * Runs one PullStreamEngine on a thread taken from ThreadFactory and records each signal the
 * engine sends, with lists under m_mutex and counters in atomics. start and stop reach the engine
 * as queued calls on its thread, while the handlers run at emit time on the engine's thread
 * because every connection is direct. Tests read the records through the accessors and poll with
 * waitUntil, which keeps the test thread's event loop turning. The destructor stops a busy engine,
 * waits up to five seconds, and only then gives back the thread id and frees the engine.
 */
#include "tests/media/engineprobe.h"

#include "vrek/utils/threadfactory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>

EngineProbe::EngineProbe(const QString &poid)
{
    QString id = poid;
    // An empty id is replaced by a random 64-bit number written in base 36 and padded on the left
    // with '0' to 40 characters.
    if (id.isEmpty())
        id = QString::number(QRandomGenerator::global()->generate64(), 36).rightJustified(40, QLatin1Char('0'));
    m_engine = new PullStreamEngine(id);
    ThreadFactory *threads = ThreadFactory::getInstance();
    // The id taken here is given back in the destructor, found again through the engine's thread.
    QThread *thread = threads->getThread(threads->allocThreadId());
    thread->setObjectName("Pull Stream " + id.left(6));
    // After the move, the queued invocations in start and stop run on this thread, not on the
    // test's.
    m_engine->moveToThread(thread);

    // Direct connections make each handler run on the emitting thread before emit returns, so a
    // count already holds when the engine goes on. This is also why the lists are locked and the
    // counters are atomic: the test thread reads them concurrently.
    const auto direct = Qt::DirectConnection;
    connect(
        m_engine, &PullStreamEngine::pullStreamResultOut, this,
        [this](const QString &, bool ok, const QString &msg) {
            QMutexLocker lock(&m_mutex);
            m_results.append({ ok, msg });
        },
        direct);
    connect(
        m_engine, &PullStreamEngine::pullStreamExitOut, this,
        [this](const QString &) {
            // A snapshot of the picture count at the latest exit; the load and the store are two
            // separate steps.
            m_framesAtExit.store(m_frames.load());
            ++m_exits;
        },
        direct);
    connect(
        m_engine, &PullStreamEngine::showVideoImageOut, this,
        [this](const QString &userId, const QImage &image) {
            QMutexLocker lock(&m_mutex);
            m_lastUserId = userId;
            // Keeps at most 1000 pictures by dropping the oldest first.
            if (m_pictures.size() >= 1000)
                m_pictures.removeFirst();
            m_pictures.append({ QDateTime::currentMSecsSinceEpoch(), image });
            m_pictureThread = QThread::currentThread();
            ++m_frames;
        },
        direct);
    connect(
        m_engine, &PullStreamEngine::audioInitialOut, this, [this](bool) { ++m_audioInitials; }, direct);
    connect(
        m_engine, &PullStreamEngine::videoInitialOut, this, [this] { ++m_videoInitials; }, direct);
    connect(
        m_engine, &PullStreamEngine::audioDecodeOut, this, [this] { ++m_audioDecodes; }, direct);
    connect(
        m_engine, &PullStreamEngine::videoDecodeOut, this, [this] { ++m_videoDecodes; }, direct);
    connect(
        m_engine, &PullStreamEngine::audioResetOut, this, [this] { ++m_audioResets; }, direct);
    connect(
        m_engine, &PullStreamEngine::startReadStreamOut, this, [this] { ++m_readStarts; }, direct);
}

EngineProbe::~EngineProbe()
{
    // A busy engine gets the queued stop plus the direct interrupt, then up to 5000 ms of pumped
    // waiting to reach idle.
    if (!m_engine->isIdle()) {
        stop();
        waitUntil([this] { return m_engine->isIdle(); }, 5000);
    }
    // Once disconnected, later signals from the engine no longer reach this probe's handlers.
    disconnect(m_engine, nullptr, this, nullptr);
    // An engine still busy after the wait is logged and left alive, and its thread id is not
    // released.
    if (!m_engine->isIdle()) {
        qCritical() << "the engine did not stop, left running";
        return;
    }
    ThreadFactory *threads = ThreadFactory::getInstance();
    // QPointer turns null if the thread object has already been destroyed. In that case the engine
    // is deleted here; otherwise deleteLater hands deletion to the engine's own thread.
    QPointer<QThread> thread = m_engine->thread();
    threads->releaseThreadId(threads->getThreadId(thread));
    if (thread.isNull())
        delete m_engine;
    else
        m_engine->deleteLater();
}

void EngineProbe::start(
    const QString &userId, PullStreamEngine::PullStreamType type, const QString &url, bool playAudio)
{
    // claim runs at once on the caller's thread, while the start waits in the engine thread's
    // queue.
    m_engine->claim();
    QMetaObject::invokeMethod(m_engine, "startPullStreamIn", Qt::QueuedConnection, Q_ARG(QString, userId),
        Q_ARG(PullStreamEngine::PullStreamType, type), Q_ARG(QString, url), Q_ARG(bool, playAudio));
}

void EngineProbe::stop(bool interrupt)
{
    // interruptPull runs immediately on the calling thread, so it takes effect even while the
    // engine is still busy with an earlier queued call.
    QMetaObject::invokeMethod(m_engine, "stopPullStreamIn", Qt::QueuedConnection);
    if (interrupt)
        m_engine->interruptPull();
}

QList<EngineProbe::Result> EngineProbe::results() const
{
    QMutexLocker lock(&m_mutex);
    return m_results;
}

int EngineProbe::successes() const
{
    int count = 0;
    // Counts over one locked copy, so results appended meanwhile do not change this count.
    for (const Result &result : results()) {
        if (result.ok)
            ++count;
    }
    return count;
}

QThread *EngineProbe::pictureThread() const
{
    QMutexLocker lock(&m_mutex);
    return m_pictureThread;
}

QList<EngineProbe::Picture> EngineProbe::pictures() const
{
    QMutexLocker lock(&m_mutex);
    return m_pictures;
}

QString EngineProbe::lastUserId() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastUserId;
}

QString EngineProbe::summary() const
{
    QStringList said;
    for (const Result &result : results())
        said << QStringLiteral("%1 %2").arg(result.ok ? "ok" : "failed", result.msg);
    // With one good result with an empty message and one failure "timeout", the first part reads
    // "results [ok , failed timeout]". The counters are then read one by one and are not a single
    // snapshot.
    return QStringLiteral("results [%1]; initials audio %2 video %3; decodes audio %4 video %5; read starts %6; "
                          "pictures %7; exits %8")
        .arg(said.join(", "))
        .arg(audioInitials())
        .arg(videoInitials())
        .arg(audioDecodes())
        .arg(videoDecodes())
        .arg(readStarts())
        .arg(frames())
        .arg(exits());
}

bool EngineProbe::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // The condition is tested before the deadline, so a condition already true returns true even
    // with a timeout of 0. Each round pumps events for up to 10 ms and then sleeps 5 ms.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}
