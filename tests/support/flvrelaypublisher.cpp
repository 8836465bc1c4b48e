/*
 * Implements the shaping hooks of the relay publisher. passTag decides for each tag whether it
 * goes at once, joins a buffer of held sound, or waits in a queue of delayed pictures. turn(),
 * called by the relay thread before each read, releases pictures whose time came and sound whose
 * bunch gap or longest hold ran out. prepare() resets this state before each run.
 */
#include "tests/support/flvrelaypublisher.h"

namespace {
constexpr uint8_t soundTag = 8;
constexpr uint8_t pictureTag = 9;
} // namespace

FlvRelayPublisher::FlvRelayPublisher(const Options &options)
    : FlvPipePublisher(options.stream)
    , m_soundBunchMs(options.soundBunchMs)
    , m_soundCodec(options.soundCodec)
    , m_soundWithPictures(options.soundWithPictures)
    , m_pictureDelayMs(options.pictureDelayMs)
{ }

FlvRelayPublisher::~FlvRelayPublisher()
{
    stop();
}

void FlvRelayPublisher::prepare()
{
    m_bunches.store(0);
    m_heldSound.clear();
    // A fixed seed makes every run draw the same sequence of bunch gaps.
    m_random.seed(1);
    // Example: soundBunchMs 250 gives gaps drawn from 150 to 250 ms.
    m_bunchGap = std::uniform_int_distribution<int>(m_soundBunchMs * 6 / 10, m_soundBunchMs);
    m_nextBunchMs = nowMs() + m_bunchGap(m_random);
    m_heldSinceMs = -1;
    m_heldPictures.clear();
}

void FlvRelayPublisher::adjustArguments(QStringList &arguments) const
{
    if (!m_soundCodec.isEmpty()) {
        const int codec = arguments.indexOf("-c:a");
        // Only the value after -c:a changes; without that option the arguments stay as they are.
        if (codec >= 0 && codec + 1 < arguments.size())
            arguments[codec + 1] = m_soundCodec;
    }
}

void FlvRelayPublisher::releaseHeldSound()
{
    if (!m_heldSound.empty()) {
        send(m_heldSound.data(), m_heldSound.size(), 1);
        m_heldSound.clear();
        m_bunches.fetch_add(1);
    }
    m_heldSinceMs = -1;
}

void FlvRelayPublisher::turn()
{
    const int64_t now = nowMs();
    // Every picture gets the same delay, so the front of the queue is always the earliest due.
    while (!m_heldPictures.empty() && m_heldPictures.front().dueMs <= now) {
        send(m_heldPictures.front().tag.data(), m_heldPictures.front().tag.size(), 1);
        m_heldPictures.pop_front();
    }
    // Without a picture to release it, held sound goes once it has waited maxHoldMs, as with a
    // camera that stopped.
    if (m_soundWithPictures && m_heldSinceMs >= 0 && now - m_heldSinceMs >= Options::maxHoldMs)
        releaseHeldSound();
    if (m_soundBunchMs > 0 && now >= m_nextBunchMs) {
        m_nextBunchMs = now + m_bunchGap(m_random);
        releaseHeldSound();
    }
}

void FlvRelayPublisher::passTag(uint8_t *tag, size_t bytes)
{
    // The sound's first tag (its decoder's set-up) goes at once, so that the stream is known from the open.
    const bool hold = (m_soundBunchMs > 0 || m_soundWithPictures) && tag[0] == soundTag && tagsSent() > 4;
    if (hold) {
        if (m_heldSinceMs < 0)
            m_heldSinceMs = nowMs();
        m_heldSound.insert(m_heldSound.end(), tag, tag + bytes);
        return;
    }
    if (m_soundWithPictures && tag[0] == pictureTag)
        releaseHeldSound();
    // The stream's first pictures (its decoder's set-up among them) go at once, so that it is known from the open.
    if (m_pictureDelayMs > 0 && tag[0] == pictureTag && tagsSent() > 4) {
        // The bytes are copied because tag points into the relay's pending buffer, which is reused
        // after this call.
        m_heldPictures.push_back({ nowMs() + m_pictureDelayMs, std::vector<uint8_t>(tag, tag + bytes) });
        return;
    }
    send(tag, bytes, 1);
}
