#ifndef STEADYSTREAM_H
#define STEADYSTREAM_H

#include "tests/support/delayrelay.h"
#include "tests/support/flvrelaypublisher.h"
#include "tests/support/lossylink.h"

#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class RtmpServer;

// A teacher's stream that runs steadily but reaches the student unevenly: a publisher and a link of each kind a
// classroom meets. The pull must play each without a gap once it has settled, sound and pictures in step.
struct SteadyStream
{
    QString key;
    QString name;
    // The link: half its round trip, what its queues add at random, losses, and the client's delayed
    // acknowledgements (DelayRelay, LossyLink).
    int oneWayDelayMs = 0;
    int jitterMs = 0;
    double lossesPerSecond = 0;
    int delayedAckMinMs = 0;
    int delayedAckMaxMs = 0;
    // The publisher: sound held back and sent in bunches, or with the pictures (FlvRelayPublisher), another sound
    // codec, another size and rate, and the share of pictures kept at random when it sends only some (a variable
    // frame rate).
    int soundBunchMs = 0;
    bool soundWithPictures = false;
    QString soundCodec;
    QSize size;
    int frameRate = 25;
    double pictureShare = 1.0;
    // The publisher sends its sound this far ahead of the pictures of the same moment (FlvRelayPublisher).
    int pictureDelayMs = 0;
    // Its encoder reorders pictures (FfmpegPublisher::Options::bFrames).
    int bFrames = 0;
    // When set: the pictures sent are these (an ffmpeg select expression), none besides; and a keyframe this often.
    QString pictureSelect;
    double keyframeSeconds = 1.0;
    bool encoderLooksAhead = false;
    int sampleRate = 44100;
    // Once steady, the link holds everything for this long (SteadyStreamRig::holdLink): once, or stalls times
    // stallEveryMs apart.
    int hiccupMs = 0;
    int stalls = 1;
    int stallEveryMs = 0;
    // The publisher's clock against this machine's (FfmpegPublisher::Options::clockRate).
    double clockRate = 1.0;

    bool throughLink() const;
    // Every kind, last rounds' first.
    static std::vector<SteadyStream> all();
    // A clean stream whose link holds everything once for 300 ms: not among all(), as it needs the hiccup made.
    static SteadyStream hiccup();
    // A clean stream whose link stalls for longer than the pull's read watchdog, again and again (a teacher's busy
    // machine): not among all(), as it needs the stalls made.
    static SteadyStream recurringStalls();
    // A clean stream from a publisher whose clock runs 0.2 % fast, or slow: not among all(), as only a long run
    // tells.
    static std::vector<SteadyStream> drifting();
    // A live screen share as an encoder sends it: pictures only when the screen changes, about three a second at
    // random and one every four seconds at least, the sound interleaved with them by the muxer, so that it comes
    // in bunches up to seconds apart. Not among all(): its longest gaps make the pull connect again.
    static SteadyStream liveScreenShare();
};

// One such stream on a running nginx: the publisher of a flash and a beep every beepSeconds, its tone going on softly
// between the beeps (so that a gap in what is played is silence), and, when the row has one, the link in front of
// nginx. Everything stops when it goes.
class SteadyStreamRig
{
public:
    // size: the pictures' size where the row leaves it open.
    SteadyStreamRig(const SteadyStream &stream, double beepSeconds, QSize size);
    ~SteadyStreamRig();

    bool start(const RtmpServer &server, const QString &name);
    // Where a puller reads the stream: through the link when the row has one.
    QString url() const { return m_url; }
    QString error() const { return m_error; }
    int losses() const { return m_loss.losses(); }
    // Holds everything on the link for the row's hiccup, from now.
    void holdLink() { m_relay.holdFor(m_stream.hiccupMs); }
    // When the sound of a moment of the publisher's clock left it (FlvPipePublisher::soundSentAtMs), and when that
    // moment was (FlvPipePublisher::clockOriginMs).
    int64_t soundSentAtMs(int64_t mediaMs) const { return m_publisher->soundSentAtMs(mediaMs); }
    int64_t clockOriginMs() const { return m_publisher->clockOriginMs(); }

    SteadyStreamRig(const SteadyStreamRig &) = delete;
    SteadyStreamRig &operator=(const SteadyStreamRig &) = delete;

private:
    const SteadyStream m_stream;
    std::unique_ptr<FlvRelayPublisher> m_publisher;
    DelayRelay m_relay;
    LossyLink m_loss;
    QString m_url;
    QString m_error;
};

#endif // STEADYSTREAM_H
