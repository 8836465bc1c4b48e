/*
 * Relays an ffmpeg run through this process: the tool writes the stream as FLV into a named pipe
 * in a temporary folder, and a thread here reads the pipe, cuts it into whole tags and hands each
 * to the subclass's passTag, which publishes through send() to an avio output opened at the
 * address. start() resets the per-run state, calls prepare(), starts the relay thread and then the
 * tool, and waits for ten sent tags. send() records when each sound tag left, and the relay
 * records the earliest clock origin any picture implies; both are read under m_soundMutex.
 */
#include "tests/support/flvpipepublisher.h"

#include "tests/support/childprocess.h"

extern "C" {
#include <libavformat/avio.h>
}

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace {
// Nine bytes of file header plus the four-byte size of the (absent) tag before the first.
constexpr size_t flvHeaderBytes = 13; // the file header and the first "previous tag size"
// A tag's header holds its type, 3 bytes of data size, 3 bytes of stamp, 1 byte extending the
// stamp and 3 bytes of stream id.
constexpr size_t tagHeaderBytes = 11;
// Each tag is followed by its own whole size in 4 bytes.
constexpr size_t tagTrailerBytes = 4;
constexpr uint8_t soundTag = 8;
constexpr uint8_t pictureTag = 9;
} // namespace

FlvPipePublisher::FlvPipePublisher(const FfmpegPublisher::Options &stream)
    : m_stream(stream)
{ }

FlvPipePublisher::~FlvPipePublisher()
{
    stop();
}

int64_t FlvPipePublisher::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool FlvPipePublisher::start(const QString &url, int timeoutMs)
{
    // A restart first ends any previous run and joins its relay, so no thread touches the state
    // reset below.
    stop();
    const QString fifo = m_dir.filePath("flv");
    ::unlink(fifo.toLocal8Bit().constData());
    if (::mkfifo(fifo.toLocal8Bit().constData(), 0600) != 0)
        return false;
    m_tags.store(0);
    m_failed.store(false);
    {
        std::lock_guard<std::mutex> lock(m_soundMutex);
        m_soundSent.clear();
        m_clockOriginMs = INT64_MIN;
    }
    // prepare() runs before the relay thread exists, so the subclass's relay-only state needs no
    // lock here.
    prepare();
    m_running.store(true);
    m_relay = std::thread([this, fifo, url] { relay(fifo, url); });

    QStringList arguments = FfmpegPublisher::arguments(m_stream, fifo, m_dir.filePath("progress"));
    adjustArguments(arguments);
    // -y lets ffmpeg write into the pipe, which already exists, instead of asking whether to
    // overwrite it.
    arguments.prepend("-y");
    m_process = std::make_unique<ChildProcess>();
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(m_dir.filePath("errors"));
    // stop() clears m_running and joins the relay, which is still polling the pipe because no
    // writer opened it.
    if (!m_process->startProgram("ffmpeg", arguments)) {
        stop();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    // The file header counts as no tag, so ten means ten tags went out; a relay failure ends the
    // wait early.
    while (m_tags.load() < 10 && !m_failed.load() && !deadline.hasExpired())
        QThread::msleep(20);
    return m_tags.load() >= 10;
}

void FlvPipePublisher::stop()
{
    // Clearing m_running first lets the relay leave its loop; the tool is stopped and the thread
    // joined before the process object goes.
    m_running.store(false);
    if (m_process)
        m_process->stop();
    if (m_relay.joinable())
        m_relay.join();
    m_process.reset();
}

QString FlvPipePublisher::errorOutput() const
{
    QFile file(m_dir.filePath("errors"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void FlvPipePublisher::send(const uint8_t *data, size_t bytes, int64_t tags)
{
    // Each write is flushed at once, so a tag leaves when the subclass sends it rather than when a
    // buffer fills.
    avio_write(m_output, data, int(bytes));
    avio_flush(m_output);
    m_tags.fetch_add(tags);
    if (tags == 0)
        return;
    const int64_t now = nowMs();
    std::lock_guard<std::mutex> lock(m_soundMutex);
    // A day of sound tags at most; a run is minutes.
    constexpr size_t most = 4000000;
    // data may hold several whole tags (a bunch of held sound), each reached through the previous
    // tag's data size. Example: a sound tag with 300 data bytes spans 11 + 300 + 4 = 315 bytes.
    for (size_t at = 0; at + tagHeaderBytes <= bytes && m_soundSent.size() < most;) {
        const uint8_t *tag = data + at;
        const size_t dataBytes = (size_t(tag[1]) << 16) | (size_t(tag[2]) << 8) | tag[3];
        // The stamp is 24 bits in bytes 4 to 6 with byte 7 as its top 8 bits, a 32-bit millisecond
        // value.
        const int64_t stamp
            = int64_t((uint32_t(tag[7]) << 24) | (uint32_t(tag[4]) << 16) | (uint32_t(tag[5]) << 8) | tag[6]);
        if (tag[0] == soundTag)
            m_soundSent.push_back({ stamp, now });
        at += tagHeaderBytes + dataBytes + tagTrailerBytes;
    }
}

int64_t FlvPipePublisher::clockOriginMs() const
{
    std::lock_guard<std::mutex> lock(m_soundMutex);
    return m_clockOriginMs;
}

int64_t FlvPipePublisher::soundSentAtMs(int64_t mediaMs) const
{
    std::lock_guard<std::mutex> lock(m_soundMutex);
    // Entries follow the order of sending; in a bunch every stamp maps to the same time.
    for (const SoundSent &sent : m_soundSent) {
        if (sent.mediaMs >= mediaMs)
            return sent.atMs;
    }
    return -1;
}

void FlvPipePublisher::relay(const QString &fifo, const QString &url)
{
    // Not blocking, so that a stop before the tool opened its end is seen.
    const int fd = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        m_failed.store(true);
        return;
    }
    // The output is opened on the relay thread, so a failed connection sets m_failed, which ends
    // start()'s wait.
    if (avio_open2(&m_output, url.toUtf8().constData(), AVIO_FLAG_WRITE, nullptr, nullptr) < 0) {
        ::close(fd);
        m_failed.store(true);
        return;
    }
    std::vector<uint8_t> pending;
    bool headerSent = false;
    bool gotData = false;
    uint8_t chunk[65536];
    while (m_running.load()) {
        // turn() runs on every pass, even with an empty pipe, so held tags can be released on
        // time.
        turn();
        const ssize_t got = ::read(fd, chunk, sizeof(chunk));
        // On the non-blocking pipe a read of 0 before any data means no writer yet; after data it
        // means the tool closed its end.
        if (got == 0 && gotData)
            break; // the tool ended
        if (got <= 0) {
            // EAGAIN means an empty pipe with a writer; any error other than it or EINTR ends the
            // relay.
            if (got < 0 && errno != EAGAIN && errno != EINTR)
                break;
            QThread::msleep(2);
            continue;
        }
        gotData = true;
        // pending keeps bytes across reads, since a read may end in the middle of a tag.
        pending.insert(pending.end(), chunk, chunk + got);
        size_t at = 0;
        if (!headerSent) {
            // Nothing is parsed until 13 bytes have arrived; the header is published once, before
            // any tag.
            if (pending.size() < flvHeaderBytes)
                continue;
            send(pending.data(), flvHeaderBytes, 0);
            at = flvHeaderBytes;
            headerSent = true;
        }
        while (pending.size() - at >= tagHeaderBytes) {
            uint8_t *tag = pending.data() + at;
            const size_t dataBytes = (size_t(tag[1]) << 16) | (size_t(tag[2]) << 8) | tag[3];
            const size_t whole = tagHeaderBytes + dataBytes + tagTrailerBytes;
            // An incomplete tag waits in pending for the next read.
            if (pending.size() - at < whole)
                break;
            if (tag[0] == pictureTag) {
                // The encoder hands each picture over as it is made, whenever it is sent.
                const int64_t stamp
                    = int64_t((uint32_t(tag[7]) << 24) | (uint32_t(tag[4]) << 16) | (uint32_t(tag[5]) << 8) | tag[6]);
                const int64_t now = nowMs();
                std::lock_guard<std::mutex> lock(m_soundMutex);
                // now - stamp is when the clock stood at 0 if this picture came without delay, so
                // the smallest is kept. Example: stamp 400 at 10500 gives 10100; stamp 440 at
                // 10530 gives 10090, which replaces it.
                if (m_clockOriginMs == INT64_MIN || now - stamp < m_clockOriginMs)
                    m_clockOriginMs = now - stamp;
            }
            passTag(tag, whole);
            at += whole;
        }
        // Only whole tags are consumed; the rest moves to the front for the next read.
        pending.erase(pending.begin(), pending.begin() + long(at));
    }
    ::close(fd);
    // avio_closep also sets m_output back to null.
    avio_closep(&m_output);
}
