/*
 * Cleans recorded sound of what was played, through one WebRTC processor shared by both
 * directions. The constructor makes that processor only when WebRtc is asked for and it starts;
 * otherwise m_processing stays null and every block passes through untouched. Each process call
 * checks the block's shape, then takes the mutex, sets the processor up again through configure()
 * if the rate or channel counts changed, copies the block into the shared frame and runs it.
 * processRecord() also writes the cleaned samples back into the caller's buffer and resets the
 * count that lets processPlayback() skip analysis.
 */
#include "platform/echocanceller/echocanceller.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <QDebug>

#include <cstring>

EchoCanceller::EchoCanceller(Backend wanted)
{
    // PassThrough leaves m_processing null, so both process calls return Ok without touching the
    // data.
    if (wanted != WebRtc)
        return;
    webrtc::Config config;
    // The delay between our output and the microphone is only roughly known (device buffers, the mixer's ring), so
    // let the canceller find it and give it a filter long enough for desktop speakers.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    m_processing = webrtc::AudioProcessing::Create(config);
    if (!m_processing) {
        qWarning() << "echo canceller unavailable, sound passes through unprocessed";
        return;
    }
    m_processing->high_pass_filter()->Enable(true);
    m_processing->echo_cancellation()->enable_drift_compensation(false);
    m_processing->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
    // When cancellation will not start, the processor is dropped and m_backend stays PassThrough.
    if (m_processing->echo_cancellation()->Enable(true) != webrtc::AudioProcessing::kNoError) {
        qWarning() << "echo canceller would not start, sound passes through unprocessed";
        delete m_processing;
        m_processing = nullptr;
        return;
    }
    m_frame = std::make_unique<webrtc::AudioFrame>();
    m_backend = WebRtc;
    // Sets up for 32 kHz mono both ways so the processor is ready before the first block; a block
    // of another shape sets it up again.
    configure(32000, 1, 1);
}

bool EchoCanceller::configure(int sampleRate, int recordChannels, int playbackChannels)
{
    // Initialize runs only when a value changes, not on every 10 ms block.
    if (sampleRate == m_sampleRate && recordChannels == m_recordChannels && playbackChannels == m_playbackChannels)
        return true;
    const auto layout = [](int channels) {
        // Any count but 2 is mono; isValidBlock() lets only 1 or 2 reach here.
        return channels == 2 ? webrtc::AudioProcessing::kStereo : webrtc::AudioProcessing::kMono;
    };
    const int result = m_processing->Initialize(
        sampleRate, sampleRate, sampleRate, layout(recordChannels), layout(recordChannels), layout(playbackChannels));
    if (result != webrtc::AudioProcessing::kNoError) {
        qWarning() << "echo canceller set-up failed:" << result << sampleRate << recordChannels << playbackChannels;
        // A zero rate never matches a block, so the next block tries the set-up again.
        m_sampleRate = 0;
        return false;
    }
    m_sampleRate = sampleRate;
    m_recordChannels = recordChannels;
    m_playbackChannels = playbackChannels;
    return true;
}

EchoCanceller::~EchoCanceller()
{
    delete m_processing;
}

void EchoCanceller::setEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_enabled = enabled;
}

bool EchoCanceller::isEnabled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enabled;
}

int EchoCanceller::setEchoCancellationEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_processing)
        return Ok;
    return m_processing->echo_cancellation()->Enable(enabled) == webrtc::AudioProcessing::kNoError ? Ok
                                                                                                   : ProcessingFailed;
}

void EchoCanceller::setDelay(int delayMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Kept within 0 to 500 ms: 800 becomes 500, -5 becomes 0.
    m_delayMs = qBound(0, delayMs, 500);
}

int EchoCanceller::delay() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delayMs;
}

bool EchoCanceller::isValidBlock(int sampleRate, int channels, int samples)
{
    const bool rateOk = sampleRate == 8000 || sampleRate == 16000 || sampleRate == 32000 || sampleRate == 48000;
    // samples counts one channel's values over 10 ms: at 48000 Hz that is 480, so 441 or 960 is
    // refused.
    return rateOk && (channels == 1 || channels == 2) && samples == sampleRate / 100;
}

void EchoCanceller::fillFrame(int sampleRate, int channels, int samples, const int16_t *data)
{
    m_frame->UpdateFrame(0, 0, data, static_cast<size_t>(samples), sampleRate, webrtc::AudioFrame::kNormalSpeech,
        webrtc::AudioFrame::kVadUnknown, channels);
}

int EchoCanceller::processPlayback(int sampleRate, int channels, int samples, const int16_t *data)
{
    if (!data || !isValidBlock(sampleRate, channels, samples))
        return BadBlock;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Past idleFarEndBlocks (100 blocks, one second) of playback with no recording, blocks return
    // Ok unanalysed.
    if (!m_processing || !m_enabled || m_playbackSinceRecord >= idleFarEndBlocks)
        return Ok;
    ++m_playbackSinceRecord;
    // Before any recording the record count is 0, so playback's count stands in for it.
    if (!configure(sampleRate, m_recordChannels ? m_recordChannels : channels, channels))
        return ProcessingFailed;
    fillFrame(sampleRate, channels, samples, data);
    return m_processing->ProcessReverseStream(m_frame.get()) == webrtc::AudioProcessing::kNoError ? Ok
                                                                                                  : ProcessingFailed;
}

int EchoCanceller::processRecord(int sampleRate, int channels, int samples, int16_t *data)
{
    if (!data || !isValidBlock(sampleRate, channels, samples))
        return BadBlock;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reset before the enabled check, so even a disabled recording re-arms playback analysis.
    m_playbackSinceRecord = 0;
    if (!m_processing || !m_enabled)
        return Ok;
    if (!configure(sampleRate, channels, m_playbackChannels ? m_playbackChannels : channels))
        return ProcessingFailed;
    fillFrame(sampleRate, channels, samples, data);
    m_processing->set_stream_delay_ms(m_delayMs);
    if (m_processing->ProcessStream(m_frame.get()) != webrtc::AudioProcessing::kNoError)
        return ProcessingFailed;
    // The frame holds samples times channels values: 480 × 2 = 960 for a 48 kHz stereo block.
    std::memcpy(data, m_frame->data_, sizeof(int16_t) * static_cast<size_t>(samples * channels));
    return Ok;
}
