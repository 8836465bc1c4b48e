#include "vrek/media/pull/pullstreamcontext.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <cstdlib>

PullStreamContext::PullStreamContext() = default;

PullStreamContext::~PullStreamContext()
{
    // The engine frees the input before it lets go of the context; this only covers an engine torn down
    // half-way, when no stage runs any more.
    requestInterrupt();
    freeAVFormatContext();
}

void PullStreamContext::freePackets(std::deque<AVPacket *> &queue)
{
    for (AVPacket *packet : queue)
        av_packet_free(&packet);
    queue.clear();
}

int64_t PullStreamContext::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

void PullStreamContext::pushAudioPacket(AVPacket *packet)
{
    if (m_firstSoundUs.load() < 0) {
        const int64_t nowUs = steadyNowUs();
        m_firstSoundUs.store(nowUs);
        const int64_t openUs = nowUs - m_openStartUs.load();
        if (openUs < m_quickestOpenUs.load())
            m_quickestOpenUs.store(openUs);
    }
    QMutexLocker lock(&m_audioQueueMutex);
    m_audioQueue.push_back(packet);
    m_audioQueued.wakeAll();
}

bool PullStreamContext::pushVideoPacket(AVPacket *packet)
{
    QMutexLocker lock(&m_videoQueueMutex);
    if (m_videoNeedsKeyframe) {
        if (!(packet->flags & AV_PKT_FLAG_KEY)) {
            av_packet_free(&packet);
            return false;
        }
        m_videoNeedsKeyframe = false;
    }
    m_videoQueue.push_back(packet);
    m_videoQueued.wakeAll();
    return true;
}

bool PullStreamContext::takeAudioPacket(AVPacket **packet)
{
    QMutexLocker lock(&m_audioQueueMutex);
    if (m_audioQueue.empty())
        return false;
    *packet = m_audioQueue.front();
    m_audioQueue.pop_front();
    return true;
}

bool PullStreamContext::takeVideoPacket(AVPacket **packet)
{
    QMutexLocker lock(&m_videoQueueMutex);
    if (m_videoQueue.empty())
        return false;
    *packet = m_videoQueue.front();
    m_videoQueue.pop_front();
    return true;
}

namespace {
// The running flag is read under the queue's lock, and whoever clears it takes that lock to wake the waiter:
// a stop can never fall between the test and the wait.
bool waitPacket(QMutex &mutex, QWaitCondition &queued, std::deque<AVPacket *> &queue, AVPacket **packet,
    const std::atomic<bool> &running)
{
    QMutexLocker lock(&mutex);
    for (;;) {
        if (!running.load())
            return false;
        if (!queue.empty())
            break;
        queued.wait(&mutex);
    }
    *packet = queue.front();
    queue.pop_front();
    return true;
}
} // namespace

bool PullStreamContext::waitAudioPacket(AVPacket **packet, const std::atomic<bool> &running)
{
    return waitPacket(m_audioQueueMutex, m_audioQueued, m_audioQueue, packet, running);
}

bool PullStreamContext::waitVideoPacket(AVPacket **packet, const std::atomic<bool> &running)
{
    return waitPacket(m_videoQueueMutex, m_videoQueued, m_videoQueue, packet, running);
}

void PullStreamContext::wakeAudioStage()
{
    QMutexLocker lock(&m_audioQueueMutex);
    m_audioQueued.wakeAll();
}

void PullStreamContext::wakeVideoStage()
{
    QMutexLocker lock(&m_videoQueueMutex);
    m_videoQueued.wakeAll();
}

void PullStreamContext::setAudioClock(int64_t us)
{
    const int64_t before = m_audioClock.exchange(us);
    // Only a pausing video stage needs to hear of it, and only when this is the clock it waits on and it got where
    // the picture waits for, or stepped back. It raises its flag and reads the clock under the lock taken here:
    // either it sees this clock, or this sees the flag and wakes it.
    if (m_videoPausing.load() && m_heardAudioClock.load() == noClock && (us >= m_videoWaitsFor.load() || us < before))
        wakePausingVideoStage();
}

void PullStreamContext::setHeardAudioClock(int64_t us)
{
    const int64_t before = m_heardAudioClock.exchange(us);
    if (before == us)
        return;
    if (m_videoPausing.load() && (us == noClock || us >= m_videoWaitsFor.load() || us < before))
        wakePausingVideoStage();
}

void PullStreamContext::wakePausingVideoStage()
{
    QMutexLocker lock(&m_videoQueueMutex);
    m_videoQueued.wakeAll();
}

int64_t PullStreamContext::steadyNowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void PullStreamContext::noteArrival(bool video, int64_t ptsUs, int64_t atUs)
{
    const int64_t nowUs = atUs >= 0 ? atUs : steadyNowUs();
    QMutexLocker lock(&m_arrivalMutex);
    (video ? m_videoArrivals : m_audioArrivals).arrived(nowUs, ptsUs);
    if (m_audioArrivals.isEmpty() || m_videoArrivals.isEmpty())
        return;
    m_pictureLagUs.store(std::max<int64_t>(0, m_videoArrivals.earliestUs() - m_audioArrivals.earliestUs()));
}

int64_t PullStreamContext::takeReconnectUs()
{
    const int64_t lostUs = m_inputLostUs.exchange(-1);
    const int64_t startUs = m_openStartUs.load();
    if (lostUs < 0 || startUs < lostUs)
        return 0;
    const int64_t firstUs = m_firstSoundUs.load() >= startUs ? m_firstSoundUs.load() : steadyNowUs();
    // An open no longer than what is kept beside a stall for connecting again was the pull's own; a longer one
    // waited for a sender that still stalled as well, and of it only what the pull's quickest open took was its own.
    const int64_t openUs = firstUs - startUs;
    return startUs - lostUs + (openUs <= readLimit() * 1000 / 4 ? openUs : std::min(openUs, m_quickestOpenUs.load()));
}

int64_t PullStreamContext::getPlayingAudioClock() const
{
    const int64_t heard = m_heardAudioClock.load();
    return heard != noClock ? heard : m_audioClock.load();
}

void PullStreamContext::pauseVideoStage(int ms, int64_t seen, int64_t until, const std::atomic<bool> &running)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&m_videoQueueMutex);
    m_videoWaitsFor.store(until);
    m_videoPausing.store(true);
    // Queued pictures wake it too; it sleeps on while the sound moves towards until, the pause is not over and
    // the stage runs.
    for (;;) {
        const int64_t clock = getPlayingAudioClock();
        if (!running.load() || clock == noClock || clock < seen || clock >= until || deadline.hasExpired())
            break;
        m_videoQueued.wait(&m_videoQueueMutex, deadline);
    }
    m_videoPausing.store(false);
    m_videoWaitsFor.store(INT64_MAX);
}

int PullStreamContext::audioPacketQueueSize() const
{
    QMutexLocker lock(&m_audioQueueMutex);
    return static_cast<int>(m_audioQueue.size());
}

int PullStreamContext::videoPacketQueueSize() const
{
    QMutexLocker lock(&m_videoQueueMutex);
    return static_cast<int>(m_videoQueue.size());
}

int64_t PullStreamContext::spanUs(const std::deque<AVPacket *> &queue)
{
    if (queue.empty())
        return 0;
    const AVPacket *front = queue.front();
    const AVPacket *back = queue.back();
    // A publisher that restarted may step its clock back: the queue still holds the time between the two.
    return std::llabs(back->pts - front->pts) + std::max<int64_t>(back->duration, 0);
}

int64_t PullStreamContext::audioPacketQueueSpanUs() const
{
    QMutexLocker lock(&m_audioQueueMutex);
    return spanUs(m_audioQueue);
}

int64_t PullStreamContext::videoPacketQueueSpanUs() const
{
    QMutexLocker lock(&m_videoQueueMutex);
    return spanUs(m_videoQueue);
}

int64_t PullStreamContext::nextVideoPacketPts() const
{
    QMutexLocker lock(&m_videoQueueMutex);
    if (m_videoQueue.empty() || m_videoQueue.front()->pts == AV_NOPTS_VALUE)
        return noClock;
    return m_videoQueue.front()->pts;
}

void PullStreamContext::clearAudioPacketQueue()
{
    QMutexLocker lock(&m_audioQueueMutex);
    freePackets(m_audioQueue);
}

void PullStreamContext::clearVideoPacketQueue()
{
    QMutexLocker lock(&m_videoQueueMutex);
    freePackets(m_videoQueue);
    m_videoNeedsKeyframe = true;
}

void PullStreamContext::setFormatContext(AVFormatContext *context)
{
    FormatTurn turn(*this);
    m_formatContext = context;
}

PullStreamContext::FormatTurn::FormatTurn(PullStreamContext &context)
    : m_context(context)
{
    m_context.m_formatWaiters.fetch_add(1);
    m_context.m_formatMutex.lock();
    m_context.m_formatWaiters.fetch_sub(1);
    // Under the turn's own lock: the read stage looks at the waiters under it before it waits.
    QMutexLocker lock(&m_context.m_formatTurnMutex);
    m_context.m_formatTurnTaken.wakeAll();
}

PullStreamContext::FormatTurn::~FormatTurn()
{
    m_context.m_formatMutex.unlock();
}

void PullStreamContext::giveFormatTurn()
{
    if (m_formatWaiters.load() == 0)
        return;
    QDeadlineTimer deadline(m_formatTurnWaitMs.load());
    QMutexLocker lock(&m_formatTurnMutex);
    while (m_formatWaiters.load() > 0 && !deadline.hasExpired())
        m_formatTurnTaken.wait(&m_formatTurnMutex, deadline);
}

namespace {
constexpr int readerBufferSize = 32768;
}

int PullStreamContext::readLink(void *opaque, uint8_t *buffer, int size)
{
    auto *context = static_cast<PullStreamContext *>(opaque);
    AVIOContext *link = context->m_link.load();
    if (!link)
        return AVERROR_EOF;
    const int got = avio_read_partial(link, buffer, size);
    if (got > 0) {
        context->restartWatchdog();
        return got;
    }
    return got == 0 ? AVERROR_EOF : got;
}

void PullStreamContext::closeInput(AVFormatContext **input, AVIOContext **reader, AVIOContext **link)
{
    // The demuxer reads through a reader of our own, which it leaves alone: closed here, after it.
    if (*input)
        avformat_close_input(input);
    if (*reader) {
        av_freep(&(*reader)->buffer);
        avio_context_free(reader);
    }
    if (*link)
        avio_closep(link);
}

PullStreamContext::OpenResult PullStreamContext::openInput(const QString &url, int *ffmpegError)
{
    if (ffmpegError)
        *ffmpegError = 0;
    m_openStartUs.store(steadyNowUs());
    m_firstSoundUs.store(-1);
    m_interrupt.store(false);
    m_runId.fetch_add(1);
    {
        QMutexLocker lock(&m_videoQueueMutex);
        m_videoNeedsKeyframe = true;
    }
    {
        FormatTurn turn(*this);
        AVIOContext *link = m_link.exchange(nullptr);
        closeInput(&m_formatContext, &m_reader, &link);
    }
    // FFmpeg's own RTMP handler does not read librtmp's option tail; it would only warn about it.
    const QString address = url.trimmed().section(QLatin1Char(' '), 0, 0);
    const QByteArray addressBytes = address.toUtf8();

    AVFormatContext *input = avformat_alloc_context();
    if (!input)
        return OpenAllocFailed;
    input->interrupt_callback.callback = &PullStreamContext::interruptCallback;
    input->interrupt_callback.opaque = this;
    input->flags |= AVFMT_FLAG_NONBLOCK | AVFMT_FLAG_IGNDTS;

    AVDictionary *options = nullptr;
    if (av_dict_set(&options, "analyzeduration", "1000", 0) < 0) {
        avformat_free_context(input);
        return OpenAnalyzeOptionFailed;
    }
    if (av_dict_set(&options, "seekable", "0", 0) < 0) {
        av_dict_free(&options);
        avformat_free_context(input);
        return OpenSeekableOptionFailed;
    }
    // Never "timeout": on an RTMP input it turns the handler into a listening server. This limit holds for
    // each wait of the connection for its next bytes, from the handshake on.
    const int64_t rwTimeoutUs = int64_t(qMax(m_connectLimitMs.load(), m_readLimitMs.load())) * 1000;
    av_dict_set_int(&options, "rw_timeout", rwTimeoutUs, 0);
    // The connection's small commands and answers go out at once instead of waiting for the peer's delayed
    // acknowledgement: a few hundred milliseconds less to the first picture.
    av_dict_set(&options, "tcp_nodelay", "1", 0);

    setConnected(false);
    m_watchPhase.store(WatchSetup);
    restartWatchdog();
    // The connection is opened apart from the demuxer, so that the demuxer reads it through a reader that sees
    // every chunk arrive: on a slow link the open takes many round trips, each of them progress.
    AVIOContext *link = nullptr;
    int result = avio_open2(&link, addressBytes.constData(), AVIO_FLAG_READ, &input->interrupt_callback, &options);
    if (result < 0) {
        av_dict_free(&options);
        avformat_free_context(input);
        if (ffmpegError)
            *ffmpegError = result;
        return OpenInputFailed;
    }
    auto *buffer = static_cast<unsigned char *>(av_malloc(readerBufferSize));
    AVIOContext *reader = buffer
        ? avio_alloc_context(buffer, readerBufferSize, 0, this, &PullStreamContext::readLink, nullptr, nullptr)
        : nullptr;
    if (!reader) {
        av_free(buffer);
        av_dict_free(&options);
        avformat_free_context(input);
        avio_closep(&link);
        return OpenAllocFailed;
    }
    reader->seekable = 0;
    input->pb = reader;
    input->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_link.store(link);
    m_watchPhase.store(WatchOpening);
    restartWatchdog();

    result = avformat_open_input(&input, addressBytes.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        if (ffmpegError)
            *ffmpegError = result;
        AVIOContext *opened = m_link.exchange(nullptr);
        AVFormatContext *none = nullptr; // avformat_open_input has freed the context
        closeInput(&none, &reader, &opened);
        return OpenInputFailed;
    }
    auto fail = [&](OpenResult why) {
        AVIOContext *opened = m_link.exchange(nullptr);
        closeInput(&input, &reader, &opened);
        return why;
    };
    result = avformat_find_stream_info(input, nullptr);
    if (result < 0) {
        if (ffmpegError)
            *ffmpegError = result;
        return fail(OpenStreamInfoFailed);
    }
    if (input->nb_streams == 0)
        return fail(OpenNoStreams);
    setConnected(true);
    m_watchPhase.store(WatchReading);
    restartWatchdog();
    FormatTurn turn(*this);
    m_formatContext = input;
    m_reader = reader;
    return OpenOk;
}

bool PullStreamContext::freeAVFormatContext()
{
    FormatTurn turn(*this);
    const bool hadInput = m_formatContext != nullptr;
    AVIOContext *link = m_link.exchange(nullptr);
    closeInput(&m_formatContext, &m_reader, &link);
    clearAudioPacketQueue();
    clearVideoPacketQueue();
    m_audioClock.store(noClock);
    m_heardAudioClock.store(noClock);
    m_videoClock.store(noClock);
    {
        QMutexLocker arrivals(&m_arrivalMutex);
        m_audioArrivals.reset();
        m_videoArrivals.reset();
        m_pictureLagUs.store(0);
    }
    m_audioStreamIndex.store(-1);
    m_videoStreamIndex.store(-1);
    m_awaitedStreams.store(0);
    m_connected.store(false);
    m_watchPhase.store(WatchSetup);
    return hadInput;
}

void PullStreamContext::setConnected(bool connected)
{
    m_connected.store(connected);
}

void PullStreamContext::restartWatchdog()
{
    m_watchdogStartMs.store(nowMs());
}

void PullStreamContext::setWatchdogLimits(int connectMs, int readMs)
{
    m_connectLimitMs.store(connectMs);
    m_readLimitMs.store(readMs);
}

int PullStreamContext::interruptCallback(void *opaque)
{
    auto *context = static_cast<PullStreamContext *>(opaque);
    if (!context) {
        qWarning() << "the interrupt callback has no context, abort";
        return 1;
    }
    return context->interruptTest() ? 1 : 0;
}

bool PullStreamContext::interruptTest() const
{
    if (m_interrupt.load() || m_cancelled.load())
        return true;
    const int64_t start = m_watchdogStartMs.load();
    if (start == 0 || m_watchPhase.load() == WatchSetup)
        return false;
    const int limit = m_connected.load() ? m_readLimitMs.load() : m_connectLimitMs.load();
    return nowMs() - start > limit;
}
