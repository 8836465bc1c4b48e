#ifndef FLVPIPEPUBLISHER_H
#define FLVPIPEPUBLISHER_H

#include "tests/support/ffmpegpublisher.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ChildProcess;
struct AVIOContext;

// A publisher that reshapes its tags on the way: the ffmpeg tool writes FfmpegPublisher's stream as FLV into a
// pipe, and this process reads the tags and publishes them over RTMP itself, each as the subclass decides.
class FlvPipePublisher
{
public:
    explicit FlvPipePublisher(const FfmpegPublisher::Options &stream);
    // A subclass stops in its own destructor, while its hooks are still there.
    virtual ~FlvPipePublisher();

    // True once tags are being published.
    bool start(const QString &url, int timeoutMs = 8000);
    void stop();
    int64_t tagsSent() const { return m_tags.load(); }
    QString errorOutput() const;
    // When (nowMs) the first sound tag stamped at or after mediaMs was published; -1 while none was. This is where
    // the sound of that moment leaves the teacher's side, for what a puller adds after it.
    int64_t soundSentAtMs(int64_t mediaMs) const;
    // When (nowMs) the publisher's clock stood at 0, as its pictures tell: the encoder hands each over as soon as it
    // is made (it holds none back), so the earliest any came against its stamp is when the sound and the picture of
    // a moment were made. INT64_MIN while no picture was made.
    int64_t clockOriginMs() const;

    FlvPipePublisher(const FlvPipePublisher &) = delete;
    FlvPipePublisher &operator=(const FlvPipePublisher &) = delete;

protected:
    // Before a start, from the caller's thread: sets the subclass's own state of a run.
    virtual void prepare() { }
    // The tool's arguments as FfmpegPublisher has them, to change.
    virtual void adjustArguments(QStringList &arguments) const { Q_UNUSED(arguments) }
    // From the relay's thread, at every turn before it reads the pipe.
    virtual void turn() { }
    // From the relay's thread, for each whole tag (header, data and trailer): passes it on with send, or keeps it.
    virtual void passTag(uint8_t *tag, size_t bytes) = 0;
    // Publishes the bytes at once, counting them as that many tags.
    void send(const uint8_t *data, size_t bytes, int64_t tags);
    // Monotonic milliseconds.
    static int64_t nowMs();

    const FfmpegPublisher::Options m_stream;

private:
    void relay(const QString &fifo, const QString &url);

    QTemporaryDir m_dir;
    std::unique_ptr<ChildProcess> m_process;
    std::thread m_relay;
    AVIOContext *m_output = nullptr;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_failed { false };
    std::atomic<int64_t> m_tags { 0 };
    struct SoundSent
    {
        int64_t mediaMs;
        int64_t atMs;
    };
    mutable std::mutex m_soundMutex;
    std::vector<SoundSent> m_soundSent;
    int64_t m_clockOriginMs = INT64_MIN;
};

#endif // FLVPIPEPUBLISHER_H
