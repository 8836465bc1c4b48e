#include "vrek/media/audio/audioplayer.h"

#include "vrek/media/audio/audiopreproc.h"

#include <SDL.h>
#include <SDL_system.h>

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>

#include <sched.h>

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
    // SDL asks a sound server to hold no more than the device's one block: any hold-up of its thread then leaves
    // the speaker dry and the device takes less than real time. Read by the sound server's library as it opens the
    // device; a value the user gave stands.
    if (qEnvironmentVariableIsEmpty("PULSE_LATENCY_MSEC"))
        qputenv("PULSE_LATENCY_MSEC", QByteArray::number(serverLatencyMs));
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
    raiseServerThreads();
    // SDL opens it paused. It plays unless a test holds the clock (read here as the first source, which opens it,
    // waits with the player's lock).
    if (!m_clockHeld)
        SDL_PauseAudio(0);
    return true;
}

void AudioPlayer::raiseServerThreads()
{
    // SDL runs its mixer at the priority of sound; behind it the sound server's library hands the server's requests
    // over on a thread of its own at the program's priority. On a busy machine that thread is the one left waiting,
    // and the speaker with it: it gets the mixer's priority (as SDL's own would, through the system or RealtimeKit).
    const char *driver = SDL_GetCurrentAudioDriver();
    if (!driver || (std::strcmp(driver, "pulseaudio") != 0 && std::strcmp(driver, "pipewire") != 0))
        return;
    const QStringList tasks = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile name("/proc/self/task/" + task + "/comm");
        if (!name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != "threaded-ml")
            continue;
        if (SDL_LinuxSetThreadPriorityAndPolicy(task.toLongLong(), SDL_THREAD_PRIORITY_TIME_CRITICAL, SCHED_OTHER) != 0)
            qInfo() << "the sound server's thread keeps its priority:" << SDL_GetError();
    }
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

bool AudioPlayer::reattach(const void *source, std::function<void(int64_t)> heardClock)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_sources.find(source);
        if (it != m_sources.end()) {
            it->second.playout->continueTimeline();
            it->second.heardClock = std::move(heardClock);
            qInfo() << "Reattach audio play source " << source;
            return m_deviceOpen;
        }
    }
    return regiser(source, std::move(heardClock));
}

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
    entry.playout = std::make_unique<AudioPlayout>(outputSampleRate);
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

int64_t AudioPlayer::mixClockUs() const
{
    return m_handedFrames.load() * 1000000 / outputSampleRate;
}

int64_t AudioPlayer::playoutClockUs() const
{
    // The sources' arrivals and how long their sound waited are weighed on the wall clock: a device that takes its
    // blocks in bursts, or less than real time, is no lateness of theirs. Held, the mixer's clock is the only one.
    return m_clockHeld ? mixClockUs() : OutputDelayProbe::steadyNowUs();
}

int AudioPlayer::write(const void *source, const uint8_t *data, int length, int64_t startUs, int64_t cameUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    if (it == m_sources.end() || length <= 0)
        return 0;
    // Weighed from when it came, not from when its decoder got to run: a busy machine's decoder is no lateness of the
    // sender's. Held, the mixer's clock is the only one.
    const int64_t nowUs = playoutClockUs();
    const int64_t arrivalUs = m_clockHeld || cameUs == noTime ? nowUs : std::min(cameUs, nowUs);
    const int kept = it->second.playout->write(data, length, startUs, arrivalUs);
    // Sound that comes to a source waiting to play says at once what will be heard first: the pictures wait for it
    // from now, not from the next block (sound that comes back in a burst is decoded far ahead of it).
    const int64_t waitingUs = it->second.playout->waitingHeardUs();
    if (waitingUs != noTime && it->second.heardClock)
        it->second.heardClock(waitingUs - outputDelayUs());
    return kept;
}

void AudioPlayer::setReconnectTime(const void *source, int64_t reconnectUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    if (it != m_sources.end())
        it->second.playout->setReconnectTime(reconnectUs);
}

void AudioPlayer::setPictureLag(const void *source, int64_t lagUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    if (it != m_sources.end())
        it->second.playout->setPictureLagUs(lagUs);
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
    return it == m_sources.end() ? 0 : it->second.playout->bufferedBytes();
}

int64_t AudioPlayer::droppedBytes(const void *source) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    return it == m_sources.end() ? 0 : it->second.playout->droppedBytes();
}

int AudioPlayer::targetMs(const void *source) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    return it == m_sources.end() ? targetLatencyMs : it->second.playout->targetMs();
}

bool AudioPlayer::lastReconnect(const void *source, int64_t *waitUs, int64_t *reconnectUs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    if (it == m_sources.end())
        return false;
    *waitUs = it->second.playout->timeline().lastReconnectWaitUs();
    *reconnectUs = it->second.playout->timeline().lastReconnectUs();
    return true;
}

int AudioPlayer::starvedBlocks(const void *source) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    return it == m_sources.end() ? 0 : it->second.playout->starvedBlocks();
}

int AudioPlayer::bridgedBlocks(const void *source) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    return it == m_sources.end() ? 0 : it->second.playout->bridgedBlocks();
}

int64_t AudioPlayer::scaledMs(const void *source) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sources.find(source);
    return it == m_sources.end() ? 0 : it->second.playout->scaledUs() / 1000;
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
    const int count = length / (outputChannels * bytesPerSample);
    if (int(m_scratch.size()) < count)
        m_scratch.resize(size_t(count));
    const int64_t outputDelay = blockDelayUs(m_handedFrames.load());
    const int64_t clockUs = playoutClockUs();
    m_handedFrames.fetch_add(count);
    for (auto &item : m_sources) {
        Source &source = item.second;
        int64_t heardUs = noTime;
        if (source.playout->read(m_scratch.data(), count, clockUs, &heardUs))
            SDL_MixAudioFormat(stream, reinterpret_cast<const uint8_t *>(m_scratch.data()), AUDIO_S16SYS,
                Uint32(count * bytesPerSample), mixVolume);
        if (source.heardClock)
            source.heardClock(heardUs == noTime ? noTime : heardUs - outputDelay);
    }
    if (m_mixObserver)
        m_mixObserver(reinterpret_cast<const int16_t *>(stream), length / bytesPerSample);
    feedEchoCanceller(stream, length);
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
