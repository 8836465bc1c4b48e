#include "vrek/media/audio/audioplayer.h"

#include "vrek/media/audio/audiopreproc.h"
#include "vrek/media/audio/audioringbuffer.h"

#include <SDL.h>

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {
std::mutex sdlAudioMutex;
bool sdlAudioUp = false; // under sdlAudioMutex
} // namespace

AudioPlayer *AudioPlayer::instance()
{
    static AudioPlayer player;
    return &player;
}

bool AudioPlayer::sdlAudioInitial()
{
    std::lock_guard<std::mutex> lock(sdlAudioMutex);
    if (sdlAudioUp)
        return true;
    // SDL counts its users: the output would close when the last of them quits. Only the end of the program
    // quits it, once.
    // Its events part would turn SIGINT and SIGTERM into quit events nobody reads: the program would not end.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        qWarning() << "SDL audio init error:" << SDL_GetError();
        return false;
    }
    sdlAudioUp = true;
    return true;
}

AudioPlayer::AudioPlayer()
{
    // The mixer feeds the canceller until the device closes here; make sure it outlives us.
    AudioPreproc::instance();
    m_pendingBlock.reserve(blockSamples);
}

AudioPlayer::~AudioPlayer()
{
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        open = m_deviceOpen;
        m_deviceOpen = false;
    }
    m_delayProbe.stop();
    if (open)
        SDL_CloseAudio();
    std::lock_guard<std::mutex> sdlLock(sdlAudioMutex);
    if (sdlAudioUp) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudioUp = false;
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }
}

bool AudioPlayer::globalRegiser(int sampleRate, int channels)
{
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = sampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = channels == 2 ? 2 : 1;
    wanted.silence = 0;
    wanted.samples = Uint16(sampleRate / 100);
    wanted.callback = &AudioPlayer::mixCallback;
    wanted.userdata = this;
    // No obtained format: SDL converts to whatever the hardware wants, so the mixer always sees this format.
    const int result = SDL_OpenAudio(&wanted, nullptr);
    if (result != 0) {
        qWarning() << "AudioPlayer::globalRegiser() the sdl open fail! result:" << result << SDL_GetError();
        return false;
    }
    // Without an obtained format SDL writes what it opened into wanted: the buffer it holds behind the mixer.
    if (wanted.freq > 0)
        m_deviceBufferUs.store(int64_t(wanted.samples) * 1000000 / wanted.freq);
    m_delayProbe.start(
        SDL_GetCurrentAudioDriver(), sampleRate, wanted.channels, [this] { return m_handedFrames.load(); });
    // SDL opens it paused. It plays unless a test holds the clock (read here as the first source, which opens it,
    // waits with the player's lock).
    if (!m_clockHeld)
        SDL_PauseAudio(0);
    return true;
}

namespace {
struct OpenRequest
{
    AudioPlayer *player;
    bool opened;
};

int openOnSdlThread(void *data)
{
    auto *request = static_cast<OpenRequest *>(data);
    request->opened = AudioPlayer::sdlAudioInitial()
        && request->player->globalRegiser(AudioPlayer::outputSampleRate, AudioPlayer::outputChannels);
    return 0;
}
} // namespace

bool AudioPlayer::regiser(const void *source, std::function<void(int64_t)> heardClock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_deviceOpen) {
        // SDL keeps per-thread state for the thread that opens it and frees it only for threads of its own; the
        // decoding threads that come here are not.
        OpenRequest request { this, false };
        SDL_Thread *opener = SDL_CreateThread(&openOnSdlThread, "SDL audio open", &request);
        if (opener)
            SDL_WaitThread(opener, nullptr);
        else
            request.opened = sdlAudioInitial() && globalRegiser(outputSampleRate, outputChannels);
        m_deviceOpen = request.opened;
    }
    Source &entry = m_sources[source];
    entry = Source();
    entry.ring = std::make_unique<AudioRingBuffer>(ringBytes);
    entry.heardClock = std::move(heardClock);
    m_delayProbe.setWanted(true);
    qInfo() << "Register audio play source " << source;
    return m_deviceOpen;
}

void AudioPlayer::unregister(const void *source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sources.erase(source);
    m_delayProbe.setWanted(!m_sources.empty());
    qInfo() << "Unregister audio play source " << source;
}

int64_t AudioPlayer::bytesToUs(int bytes)
{
    return int64_t(bytes) * 1000 / bytesPerMs;
}

int AudioPlayer::sampleAligned(int bytes)
{
    constexpr int frameBytes = outputChannels * bytesPerSample;
    return bytes / frameBytes * frameBytes;
}

int64_t AudioPlayer::mixClockUs() const
{
    return m_handedFrames.load() * 1000000 / outputSampleRate;
}

int64_t AudioPlayer::arrivalClockUs() const
{
    // Between two blocks the mixer's clock stands; how far the wall clock went since the last one places an
    // arrival within the block, so that the phase of a frame against the blocks is not taken for lateness.
    const int64_t clock = mixClockUs();
    const int64_t lastMix = m_lastMixUs.load();
    if (m_clockHeld || lastMix < 0)
        return clock;
    const int64_t blockUs = int64_t(blockMs) * 1000;
    return clock - blockUs + std::min(std::max<int64_t>(OutputDelayProbe::steadyNowUs() - lastMix, 0), blockUs);
}

int AudioPlayer::write(const void *source, const uint8_t *data, int length, int64_t startUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    if (it == m_sources.end() || length <= 0)
        return 0;
    Source &entry = it->second;
    AudioRingBuffer &ring = *entry.ring;
    const bool stamped = startUs != noTime;
    if (!stamped)
        startUs = entry.streamEndUs != noTime ? entry.streamEndUs : 0;
    if (length > ring.freeSpace()) {
        // A burst after a stall: what came first is the stalest; keep the newest.
        const int keepBytes = sampleAligned(int(std::min<int64_t>(entry.keepUs / 1000 * bytesPerMs, ringBytes)));
        const int keep = std::min(keepBytes, ring.stored());
        cut(entry, ring.stored() - keep);
        if (length > ring.freeSpace()) {
            const int cut = sampleAligned(length - ring.freeSpace() + 1);
            entry.dropped += cut;
            data += cut;
            length -= cut;
            startUs += bytesToUs(cut);
        }
    }
    const int kept = ring.write(data, length);
    if (kept <= 0)
        return 0;
    entry.streamEndUs = startUs + bytesToUs(kept);
    entry.endUs = stamped ? entry.streamEndUs : noTime;
    entry.arrivals.arrived(arrivalClockUs(), startUs);
    return kept;
}

bool AudioPlayer::isDeviceOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceOpen;
}

int64_t AudioPlayer::outputDelayUs() const
{
    const int64_t asked = m_delayProbe.delayUs();
    return asked >= 0 ? asked : m_deviceBufferUs.load();
}

int64_t AudioPlayer::blockDelayUs(int64_t firstFrame) const
{
    int64_t played = 0;
    if (!m_delayProbe.playedFrame(OutputDelayProbe::steadyNowUs(), &played))
        return m_deviceBufferUs.load();
    // What the sink plays moves on evenly; the frames between it and this block are what is heard first.
    return std::max<int64_t>(0, (firstFrame - played) * 1000000 / outputSampleRate);
}

bool AudioPlayer::isRegistered(const void *source) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sources.count(source) != 0;
}

int AudioPlayer::bufferedBytes(const void *source) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    return it == m_sources.end() ? 0 : it->second.ring->stored();
}

int64_t AudioPlayer::droppedBytes(const void *source) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    return it == m_sources.end() ? 0 : it->second.dropped;
}

int AudioPlayer::targetMs(const void *source) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    return it == m_sources.end() ? targetLatencyMs : int(it->second.keepUs / 1000);
}

int AudioPlayer::starvedBlocks(const void *source) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    return it == m_sources.end() ? 0 : it->second.starved;
}

void AudioPlayer::setMixObserver(std::function<void(const int16_t *, int)> observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mixObserver = std::move(observer);
}

void AudioPlayer::holdDeviceClock(bool held)
{
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clockHeld = held;
        open = m_deviceOpen;
    }
    // Not under our lock: SDL pauses under its own, which the audio thread holds while it waits for ours in mix().
    // Once paused, the device's thread is out of mix() and stays out.
    if (open)
        SDL_PauseAudio(held ? 1 : 0);
}

bool AudioPlayer::mixBlocks(int count)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_clockHeld)
            return false;
    }
    // The length the device asks for at a time (it was opened for one block).
    std::vector<uint8_t> block(size_t(blockSamples * outputChannels * bytesPerSample));
    for (int i = 0; i < count; ++i)
        mix(block.data(), int(block.size()));
    return true;
}

void AudioPlayer::mixCallback(void *userData, uint8_t *stream, int length)
{
    static_cast<AudioPlayer *>(userData)->mix(stream, length);
}

void AudioPlayer::mix(uint8_t *stream, int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::memset(stream, 0, size_t(length));
    if (int(m_scratch.size()) < length)
        m_scratch.resize(size_t(length));
    const int64_t outputDelay = blockDelayUs(m_handedFrames.load());
    const int64_t clockUs = mixClockUs();
    m_lastMixUs.store(m_clockHeld ? -1 : OutputDelayProbe::steadyNowUs());
    m_handedFrames.fetch_add(length / (outputChannels * bytesPerSample));
    for (auto &item : m_sources) {
        Source &source = item.second;
        AudioRingBuffer &ring = *source.ring;
        const int stored = ring.stored();
        // A source that ran dry starts again only once it is as far behind as its arrivals ask: the wait is on a
        // gap that is there anyway, where holding back later would make one.
        if (source.waiting && stored >= length && !source.arrivals.isEmpty()) {
            source.keepUs = std::max(source.keepUs, wantedKeepUs(source));
            source.waiting = playingDelayUs(source, clockUs) < source.keepUs - 1000 * blockMs / 2;
        }
        // A source short of a whole request sits this one out; its bytes wait for the next.
        if (!source.waiting && stored >= length) {
            if (source.heardClock && source.endUs != noTime)
                source.heardClock(source.endUs - bytesToUs(stored) - outputDelay);
            ring.read(m_scratch.data(), length);
            SDL_MixAudioFormat(stream, m_scratch.data(), AUDIO_S16SYS, Uint32(length), mixVolume);
            source.starvedRun = 0;
        } else {
            source.waiting = true;
            if (stored > 0 || source.streamEndUs != noTime) {
                ++source.starved;
                ++source.starvedRun;
            }
            // Short for a moment, the sound heard stands where it stopped, and the pictures with it. Nothing whole
            // in hand for longer (a stall, drained, or muted): what is heard is what was decoded last.
            if (source.heardClock) {
                const bool moment = source.starvedRun > 0 && source.starvedRun <= shortfallBlocksMax;
                source.heardClock(
                    moment && source.endUs != noTime ? source.endUs - bytesToUs(stored) - outputDelay : noTime);
            }
        }
        keepLive(source, clockUs + bytesToUs(length), length);
    }
    if (m_mixObserver)
        m_mixObserver(reinterpret_cast<const int16_t *>(stream), length / bytesPerSample);
    feedEchoCanceller(stream, length);
}

void AudioPlayer::cut(Source &source, int count)
{
    const int length = source.ring->matchedCut(count, cutSearchMs * bytesPerMs, cutFadeMs * bytesPerMs);
    source.dropped += source.ring->skip(length, cutFadeMs * bytesPerMs);
}

int64_t AudioPlayer::playingDelayUs(const Source &source, int64_t clockUs)
{
    // The sound at the front of the ring is heard at clockUs; it stood at the earliest arrival that much before.
    const int64_t playingUs = source.streamEndUs - bytesToUs(source.ring->stored());
    return clockUs - playingUs - source.arrivals.earliestUs();
}

int64_t AudioPlayer::wantedKeepUs(const Source &source)
{
    const int64_t needed = source.arrivals.neededUs();
    return std::min<int64_t>(needed + targetLatencyMs * 1000 + needed / targetLatencyShare, maxTargetLatencyMs * 1000);
}

void AudioPlayer::keepLive(Source &source, int64_t clockUs, int mixedBytes)
{
    if (source.arrivals.isEmpty())
        return;
    source.windowBytes += mixedBytes;
    if (source.windowBytes < trimWindowMs * bytesPerMs)
        return;
    source.windowBytes = 0;
    const int64_t wanted = wantedKeepUs(source);
    if (wanted >= source.keepUs) {
        source.keepUs = wanted;
    } else {
        const int64_t step = std::max<int64_t>(targetStepDownMs * 1000, (source.keepUs - wanted) / targetGiveBackShare);
        source.keepUs = std::max(wanted, source.keepUs - step);
    }
    if (source.waiting)
        return;
    // Played later than it must: the surplus goes, as much of it as is in hand.
    const int64_t surplusUs = playingDelayUs(source, clockUs) - source.keepUs;
    if (surplusUs <= trimSlackMs * 1000)
        return;
    const int blockBytes = blockSamples * outputChannels * bytesPerSample;
    const int surplus
        = sampleAligned(int(std::min<int64_t>(surplusUs * bytesPerMs / 1000, source.ring->stored() - blockBytes)));
    if (surplus > 0)
        cut(source, surplus);
}

void AudioPlayer::feedEchoCanceller(const uint8_t *stream, int length)
{
    const auto *samples = reinterpret_cast<const int16_t *>(stream);
    int count = length / bytesPerSample;
    AudioPreproc *preproc = AudioPreproc::instance();
    preproc->lock();
    while (count > 0) {
        const int take = std::min(count, blockSamples - int(m_pendingBlock.size()));
        m_pendingBlock.insert(m_pendingBlock.end(), samples, samples + take);
        samples += take;
        count -= take;
        if (int(m_pendingBlock.size()) == blockSamples) {
            audio_preproc_processPlayback(preproc->handle(), AudioPreproc::sampleRate, AudioPreproc::channels,
                blockSamples, m_pendingBlock.data());
            m_pendingBlock.clear();
        }
    }
    preproc->unlock();
}
