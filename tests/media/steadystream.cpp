#include "tests/media/steadystream.h"

#include "tests/support/rtmpserver.h"

#include <QUrl>

namespace {
SteadyStream row(const QString &key, const QString &name)
{
    SteadyStream stream;
    stream.key = key;
    stream.name = name;
    return stream;
}

// The pictures a variable-rate publisher sends: one at each whole second (a screen share sends the screen again
// now and then even when nothing changes), the flash's first and the first after it (so that the flash is timed and
// ends), and the others at random.
QString pictureSelect(double share, double beepSeconds, int frameRate)
{
    const double frame = 1.0 / frameRate;
    const double flash = FfmpegPublisher::Options::flashSeconds;
    return QString("lt(mod(t+%1,1),%2)+between(mod(t,%3),%4,%5)+lt(random(0),%6)")
        .arg(frame / 2)
        .arg(frame)
        .arg(beepSeconds)
        .arg(flash)
        .arg(flash + frame * 0.99)
        .arg(share);
}
} // namespace

bool SteadyStream::throughLink() const
{
    return oneWayDelayMs > 0 || jitterMs > 0 || lossesPerSecond > 0 || delayedAckMaxMs > 0 || hiccupMs > 0;
}

SteadyStream SteadyStream::liveScreenShare()
{
    SteadyStream stream = row("liveshare", "live screen share, about 3 pictures/s at random");
    stream.size = QSize(1280, 720);
    stream.frameRate = 10;
    stream.pictureSelect = "gt(lt(mod(t,4),0.1)+lt(random(0),0.3),0)";
    stream.keyframeSeconds = 3;
    stream.sampleRate = 48000;
    stream.encoderLooksAhead = true;
    return stream;
}

SteadyStream SteadyStream::hiccup()
{
    SteadyStream stream = row("hiccup", "clean, one 300 ms hiccup");
    stream.hiccupMs = 300;
    return stream;
}

SteadyStream SteadyStream::recurringStalls()
{
    SteadyStream stream = row("stalls", "clean, its link stalled 1.2 s every 8 s");
    stream.hiccupMs = 1200;
    stream.stalls = 3;
    stream.stallEveryMs = 8000;
    return stream;
}

std::vector<SteadyStream> SteadyStream::drifting()
{
    std::vector<SteadyStream> rows;
    rows.push_back(row("fast", "sender clock 0.2 % fast"));
    rows.back().clockRate = 1.002;
    rows.push_back(row("slow", "sender clock 0.2 % slow"));
    rows.back().clockRate = 0.998;
    return rows;
}

std::vector<SteadyStream> SteadyStream::all()
{
    std::vector<SteadyStream> rows;
    rows.push_back(row("clean", "clean"));
    rows.push_back(row("rtt200", "200 ms round trip"));
    rows.back().oneWayDelayMs = 100;
    rows.push_back(row("rtt400", "400 ms round trip"));
    rows.back().oneWayDelayMs = 200;
    // Each lost segment holds what follows for a retransmission timeout.
    rows.push_back(row("loss2", "2 % loss"));
    rows.back().lossesPerSecond = 1;
    // An encoder that hands its sound over in lumps.
    rows.push_back(row("bunched", "sound in bunches <= 250 ms"));
    rows.back().soundBunchMs = 250;
    rows.push_back(row("adpcm", "ADPCM sound"));
    rows.back().soundCodec = "adpcm_swf";
    rows.push_back(row("1080p60", "1920x1080 at 60 fps"));
    rows.back().size = QSize(1920, 1080);
    rows.back().frameRate = 60;
    // A screen share sends a picture when the screen changes, one to five a second, and its muxer sends the sound
    // with them.
    rows.push_back(row("screenshare", "screen share, 1-5 pictures/s"));
    rows.back().pictureShare = 0.1;
    rows.back().soundWithPictures = true;
    rows.push_back(row("rtt800", "800 ms round trip"));
    rows.back().oneWayDelayMs = 400;
    // 100 ms each way, give or take 50, and the client's delayed acknowledgements, which the server's Nagle waits
    // for before its next short write.
    rows.push_back(row("jitter", "200 ms round trip, 50 ms jitter"));
    rows.back().oneWayDelayMs = 50;
    rows.back().jitterMs = 100;
    rows.back().delayedAckMinMs = 40;
    rows.back().delayedAckMaxMs = 200;
    // A camera that drops pictures, some 4 to 5 of 25 a second at uneven times, its sound sent with them, over a
    // network whose client acknowledges short segments late.
    rows.push_back(row("vfr", "variable frame rate"));
    rows.back().pictureShare = 0.15;
    rows.back().soundWithPictures = true;
    rows.back().delayedAckMinMs = 40;
    rows.back().delayedAckMaxMs = 200;
    // An encoder with an audio offset: its sound goes half a second before the pictures of the same moment.
    rows.push_back(row("soundahead", "sound 0.5 s ahead of its pictures"));
    rows.back().pictureDelayMs = 500;
    // ... and reorders its pictures, as a desktop encoder does: each is shown only after the one it waits for.
    rows.back().bFrames = 3;
    return rows;
}

SteadyStreamRig::SteadyStreamRig(const SteadyStream &stream, double beepSeconds, QSize size)
    : m_stream(stream)
{
    FlvRelayPublisher::Options options;
    options.stream.width = stream.size.isValid() ? stream.size.width() : size.width();
    options.stream.height = stream.size.isValid() ? stream.size.height() : size.height();
    options.stream.frameRate = stream.frameRate;
    options.stream.beepSeconds = beepSeconds;
    options.stream.sampleRate = stream.sampleRate;
    options.stream.keyframeSeconds = stream.keyframeSeconds;
    options.stream.encoderLooksAhead = stream.encoderLooksAhead;
    options.stream.channels = 1;
    options.stream.hum = 0.1;
    options.stream.clockRate = stream.clockRate;
    if (!stream.pictureSelect.isEmpty()) {
        options.stream.pictureSelect = stream.pictureSelect;
        options.stream.noise = 12;
    } else if (stream.pictureShare < 1.0) {
        options.stream.pictureSelect = pictureSelect(stream.pictureShare, beepSeconds, stream.frameRate);
        // Black pictures would weigh nothing; a screen's or a camera's do.
        options.stream.noise = 12;
    }
    options.soundBunchMs = stream.soundBunchMs;
    options.soundWithPictures = stream.soundWithPictures;
    options.soundCodec = stream.soundCodec;
    options.pictureDelayMs = stream.pictureDelayMs;
    options.stream.bFrames = stream.bFrames;
    m_publisher = std::make_unique<FlvRelayPublisher>(options);
}

SteadyStreamRig::~SteadyStreamRig()
{
    m_loss.stop();
    m_relay.stop();
    m_publisher.reset();
}

bool SteadyStreamRig::start(const RtmpServer &server, const QString &name)
{
    // An encoder that looks ahead sends its first picture only once it has seen tens of them.
    if (!m_publisher->start(server.url(name), m_stream.encoderLooksAhead ? 30000 : 8000)) {
        m_error = "the publisher did not start: " + m_publisher->errorOutput();
        return false;
    }
    m_url = server.url(name);
    if (!m_stream.throughLink())
        return true;
    if (!m_relay.start(server.port(), m_stream.oneWayDelayMs)) {
        m_error = "the link did not start";
        return false;
    }
    m_relay.setJitter(m_stream.jitterMs);
    m_relay.setDelayedAcknowledgement(m_stream.delayedAckMinMs, m_stream.delayedAckMaxMs);
    m_url = QString("rtmp://127.0.0.1:%1%2").arg(m_relay.port()).arg(QUrl(m_url).path(QUrl::FullyEncoded));
    if (m_stream.lossesPerSecond > 0)
        m_loss.start(&m_relay, m_stream.lossesPerSecond);
    return true;
}
