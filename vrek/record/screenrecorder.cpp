/*
 * Records a window's pictures and the microphone's sound into a file with H.264 and AAC, and can
 * pass the same encoded packets to a live share. recordFileOrRtmp runs on the caller's thread for
 * the whole recording: it opens the microphone, then the window, then the output file, and starts
 * two capture threads. Those threads decode and convert into queues held in Media: a one-picture
 * FIFO with its capture time, and a sample FIFO anchored on the time line. The calling thread
 * encodes from the queues and writes each packet under outputLock. Stopping goes through the
 * running flags and m_quitRequested; each loop adds a bit to exitMask, and the trailer is written
 * once all three have ended.
 */
#include "vrek/record/screenrecorder.h"

#include "platform/capturedevice/capturedeviceresolver.h"
#include "platform/windowcapture/windowcaptureresolver.h"
#include "vrek/record/sharertmpcontext.h"
#include "vrek/utils/globalvalue.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

namespace {
// Capture times come from the time line in microseconds; this time base lets av_rescale_q carry
// them into the encoder's, the file's and the share's time bases.
const AVRational microseconds { 1, 1000000 };
// The first picture's duration, on the 90 kHz clock pictures are counted in.
constexpr int64_t firstPictureDuration90k = 85;
// Pictures written to one output never share a time stamp, also after rounding to milliseconds.
constexpr int64_t minPictureStepUs = 1000;
// A silent stream may hold the other back this long in the muxer, not FFmpeg's ten seconds.
constexpr int64_t maxInterleaveDeltaUs = 1000000;
// Pictures handed to the encoder whose packets have not come out yet; zero latency keeps this at one or two.
constexpr size_t maxFramesInEncoder = 64;

// The buffer is sized to FFmpeg's largest message, so av_strerror never cuts the text short.
QString errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return QString::fromUtf8(text);
}

// One line for the first few failures in a row and then for every 50th: a device that keeps failing does not
// fill the log.
bool worthLogging(int failures)
{
    // Example: failures 1, 2 and 3 are logged, 4 to 49 are not, then 50, 100, 150 and so on.
    return failures <= 3 || failures % 50 == 0;
}
} // namespace

// A null media is replaced by a new Media, so m_media is never null and no method below checks it.
ScreenRecorder::ScreenRecorder(std::shared_ptr<Media> media)
    : QObject(nullptr)
    , m_media(media ? std::move(media) : std::make_shared<Media>())
{ }

ScreenRecorder::~ScreenRecorder()
{
    // Only a recorder torn down in the middle of a recording finds its capture threads still running.
    m_media->audioRunning.store(false);
    m_media->videoRunning.store(false);
    m_media->mainRunning.store(false);
    m_media->opening.store(false);
    // Both threads are joined before the object goes: a std::thread that is still joinable when
    // destroyed ends the program.
    if (m_videoThread.joinable())
        m_videoThread.join();
    if (m_audioThread.joinable())
        m_audioThread.join();
    freeBuffers();
}

// recordFileOutput reads this path when the output opens; an empty path makes that step fail with
// OutputAllocFail.
void ScreenRecorder::setRecordFile(QString path)
{
    m_recordFile = path;
}

void ScreenRecorder::setRtmpUrl(QString url)
{
    m_rtmpUrl = url;
}

// Whole seconds of encoded sound, stored by receiveAudioPackets; atomic so another thread can poll
// it, and set back to 0 when the main loop ends.
qint64 ScreenRecorder::getRecordPts() const
{
    return m_recordPts.load();
}

// Only flags are set here, so it may come from any thread; recordFileOrRtmp checks m_quitRequested
// between its opening steps and on every pass of its loop.
void ScreenRecorder::QuitRecord()
{
    const int state = m_state.load();
    qInfo() << "state:" << state;
    // Remembered in every state: a stop that comes while the devices are still being opened, or before the
    // main loop has even begun, ends the recording as soon as it can.
    m_quitRequested.store(true);
    // While a device is opening the inputs hold the opening flag, so clearing it reaches an open
    // in progress.
    m_media->opening.store(false);
    // During opening the running flags are also cleared; recordFileOrRtmp still sets them again
    // later, so m_quitRequested is what actually ends that start.
    if (state == StateOpening) {
        m_media->audioRunning.store(false);
        m_media->videoRunning.store(false);
        m_media->mainRunning.store(false);
        qInfo() << "record clicked busy";
    }
}

// Both capture loops drop what they read while paused, and the main loop stops encoding, so
// nothing piles up for the paused time.
void ScreenRecorder::PauseRecord()
{
    m_media->setPaused(true);
}

void ScreenRecorder::restoreRecord()
{
    m_media->setPaused(false);
}

// With mainRunning cleared, the main loop leaves on its next check, then stops the audio capture,
// joins both threads and ends the recording the usual way.
void ScreenRecorder::stopShare()
{
    m_media->videoRunning.store(false);
    m_media->mainRunning.store(false);
}

void ScreenRecorder::exitShareThread()
{
    qInfo() << "last exit thread:shareRtmp";
    // Only the share ends; the recording goes on into its file.
    std::shared_ptr<ShareRtmpContext> share;
    {
        // The share is taken out under outputLock, the same lock writePacket holds while it checks
        // rtmpOutput, so no packet goes to a share that is being closed.
        QMutexLocker lock(&m_media->outputLock);
        share.swap(m_media->share);
        m_media->rtmpOutput = nullptr;
        g_shareRtmpFlag.store(false);
    }
    if (share) {
        // Closed outside the lock, bounded: the file's packets are not held up by the peer.
        share->close(true);
        // The signal only comes when a share was there; a second call finds it null and stays
        // silent.
        emit signalShareRtmpExit();
    }
    qInfo() << "rtmp exit";
}

// Returns AVERROR(EINVAL) when no file is open or its trailer is already written, else the result
// of av_write_trailer.
int ScreenRecorder::WriteFileTail()
{
    QMutexLocker lock(&m_media->outputLock);
    if (!m_media->outputContext || !m_media->outputHeaderWritten)
        return AVERROR(EINVAL);
    const int result = av_write_trailer(m_media->outputContext);
    // Nothing may be written after the trailer.
    m_media->outputHeaderWritten = false;
    return result;
}

// Returns 0 or one of the Audio error codes. Opens the microphone, takes its first audio stream,
// opens a decoder for it, then opens a mono AAC encoder at sampleRate; queueSamples later converts
// the decoder's sound to that encoder's format.
int ScreenRecorder::initAudioDevice()
{
    qInfo() << "initAudioDevice start";
    Media *m = m_media.get();
    m->audioDeviceName = CaptureDeviceResolver::resolveMicrophoneName(m_audioDevice);
    if (m->audioDeviceName.isEmpty()) {
        qWarning() << "no microphone, setting:" << m_audioDevice;
        return AudioDeviceNameEmpty;
    }
    const CaptureSource source = CaptureDeviceResolver::microphoneSource(m->audioDeviceName);
    qInfo() << "audio device:" << m->audioDeviceName << source.format << source.url;
    // For the open the input holds the opening flag; recordFileOrRtmp hands it audioRunning once
    // capture begins.
    m->audioInput.setRunningFlag(&m->opening);
    int error = 0;
    // Three of the open outcomes share AudioOpenFail; the two others get their own codes.
    switch (m->audioInput.open(source, &error)) {
    case CaptureInput::OpenOk:
        break;
    case CaptureInput::OpenOptionFailed:
        qWarning() << "Couldn't open input audio stream!errorId:" << errorText(error);
        return AudioOptionFail;
    case CaptureInput::OpenStreamInfoFailed:
        qWarning() << "Couldn't find audio stream information.errorId:" << errorText(error);
        return AudioStreamInfoFail;
    case CaptureInput::OpenNoSource:
    case CaptureInput::OpenFormatNotFound:
    case CaptureInput::OpenInputFailed:
        qWarning() << "Couldn't open input audio stream!errorId:" << errorText(error);
        return AudioOpenFail;
    }
    AVFormatContext *input = m->audioInput.formatContext();
    // Only the first audio stream is taken; the check below works only while audioStreamIndex
    // stays negative until a stream is found.
    for (unsigned int i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m->audioStreamIndex = int(i);
            break;
        }
    }
    if (m->audioStreamIndex < 0) {
        qWarning() << "Couldn't find audio stream!";
        return AudioStreamNotFound;
    }
    m->audioInput.selectStream(m->audioStreamIndex);
    // Whatever the device delivers at a time, the capture gets blocks of this length.
    if (!m->audioInput.setAudioBlock(audioBufferMs))
        qInfo() << "the microphone's sound is not raw, its packets are taken as they come";
    const AVStream *stream = input->streams[m->audioStreamIndex];
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    m->audioDecoderContext = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!m->audioDecoderContext) {
        qWarning() << "avcodec_alloc_context3() failed";
        return AudioDecoderFail;
    }
    if (avcodec_parameters_to_context(m->audioDecoderContext, stream->codecpar) < 0) {
        qWarning() << "avcodec_parameters_to_context() failed";
        return AudioDecoderFail;
    }
    // The decoder reads packet time stamps in the stream's own time base.
    m->audioDecoderContext->pkt_timebase = stream->time_base;
    int result = avcodec_open2(m->audioDecoderContext, decoder, nullptr);
    if (result < 0) {
        qWarning() << "Couldn't open audio codec!errorId" << errorText(result);
        return AudioDecoderFail;
    }

    m->audioEncoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!m->audioEncoder) {
        qWarning() << "Couldn't find output audio encoder!errorId:";
        return AudioEncoderNotFound;
    }
    AVCodecContext *encoder = avcodec_alloc_context3(m->audioEncoder);
    if (!encoder) {
        qWarning() << "Couldn't find output audio encoder!errorId:";
        return AudioEncoderNotFound;
    }
    {
        // Stored in Media under codecLock as soon as it exists, so Media holds it even when the
        // open below fails.
        QMutexLocker lock(&m->codecLock);
        m->audioEncoderContext = encoder;
    }
    // One channel in the default layout; the resampler in queueSamples folds whatever the
    // microphone gives into this.
    av_channel_layout_default(&encoder->ch_layout, 1);
    encoder->sample_rate = sampleRate;
    // The first sample format the encoder lists, planar float if it lists none; allocBuffers and
    // the resampler both use the format chosen here.
    encoder->sample_fmt = m->audioEncoder->sample_fmts ? m->audioEncoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    encoder->bit_rate = audioBitRate;
    // With a time base of one sample, audio pts count samples: encodeAudio stamps frames with
    // sampleHead, and a pts of twice sampleRate is two seconds.
    encoder->time_base = AVRational { 1, sampleRate };
    // The opened encoder may set its own frame size; encodeAudio uses the smaller of it and
    // audioFrameSize.
    encoder->frame_size = audioFrameSize;
    // FFmpeg refuses to open encoders marked experimental unless this level is allowed.
    encoder->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // The codec header goes into extradata instead of every key packet;
    // avcodec_parameters_from_context in recordFileOutput copies it to the output stream.
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(encoder, m->audioEncoder, nullptr);
    if (result < 0) {
        qWarning() << "Couldn't open audio encoder!errorId:" << errorText(result);
        return AudioEncoderOpenFail;
    }
    qInfo() << "microphone:" << m->audioDecoderContext->sample_rate << "Hz"
            << m->audioDecoderContext->ch_layout.nb_channels << "channels, frame size:" << encoder->frame_size;
    return 0;
}

// Returns 0 or one of the Video error codes. recordFileOrRtmp passes an empty rectangle and false;
// both go to WindowCaptureResolver, which gives no valid source when no window has the title.
int ScreenRecorder::InitGDIDevice(const QRect &rect, const bool &useRect)
{
    Media *m = m_media.get();
    const QString title = WindowCaptureResolver::recordedWindowTitle;
    const CaptureSource source = WindowCaptureResolver::windowSource(title, rect, useRect);
    if (!source.isValid()) {
        qWarning() << "avformat_open_input error:"
                   << "no window titled" << title;
        return VideoOpenFail;
    }
    m->videoInput.setRunningFlag(&m->opening);
    int error = 0;
    switch (m->videoInput.open(source, &error)) {
    case CaptureInput::OpenOk:
        break;
    case CaptureInput::OpenStreamInfoFailed:
        qWarning() << "Couldn't find stream information." << errorText(error);
        return VideoStreamInfoFail;
    // Every other open outcome, such as no input format, ends as VideoOpenFail.
    default:
        qWarning() << "avformat_open_input error:" << errorText(error);
        return VideoOpenFail;
    }
    AVFormatContext *input = m->videoInput.formatContext();
    for (unsigned int i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            m->videoStreamIndex = int(i);
            break;
        }
    }
    // A window source without a video stream is reported as a decoder failure; there is no code of
    // its own.
    if (m->videoStreamIndex < 0) {
        qWarning() << "Failed find video stream";
        return VideoDecoderFail;
    }
    qInfo() << "Success find video stream" << m->videoStreamIndex;
    m->videoInput.selectStream(m->videoStreamIndex);
    const AVStream *stream = input->streams[m->videoStreamIndex];
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    m->videoDecoderContext = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!m->videoDecoderContext || avcodec_parameters_to_context(m->videoDecoderContext, stream->codecpar) < 0) {
        qWarning() << "no decoder for the window's pictures";
        return VideoDecoderFail;
    }
    m->videoDecoderContext->pkt_timebase = stream->time_base;
    int result = avcodec_open2(m->videoDecoderContext, decoder, nullptr);
    if (result < 0) {
        qWarning() << "can not open the window's decoder" << errorText(result);
        return VideoDecoderFail;
    }

    // libx264 by name first; any other registered H.264 encoder otherwise.
    m->videoEncoder = avcodec_find_encoder_by_name("libx264");
    if (!m->videoEncoder)
        m->videoEncoder = avcodec_find_encoder(AV_CODEC_ID_H264);
    AVCodecContext *encoder = m->videoEncoder ? avcodec_alloc_context3(m->videoEncoder) : nullptr;
    if (!encoder) {
        qWarning() << "can not open video encoder";
        return VideoEncoderOpenFail;
    }
    {
        QMutexLocker lock(&m->codecLock);
        m->videoEncoderContext = encoder;
    }
    // Every picture is scaled to this one size by the capture loop, whatever the window's size.
    encoder->codec_id = AV_CODEC_ID_H264;
    encoder->width = videoWidth;
    encoder->height = videoHeight;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational { 1, videoFrameRate };
    encoder->framerate = AVRational { videoFrameRate, 1 };
    // A key frame at least every ten pictures; a share waits for a key frame in writePacket, so
    // this bounds that wait.
    encoder->gop_size = 10;
    // Without B frames packets come out in the order pictures go in, so receiveVideoPackets can
    // match them to their capture times by pts.
    encoder->max_b_frames = 0;
    encoder->bit_rate = videoBitRate;
    encoder->qmin = 10;
    encoder->qmax = 30;
    encoder->qcompress = 0.6f;
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    // zerolatency keeps only a picture or two inside the encoder, and the baseline profile also
    // leaves out B frames.
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "profile", "baseline", 0);
    result = avcodec_open2(encoder, m->videoEncoder, &options);
    // The dictionary is freed whether or not the open worked; options the encoder did not use stay
    // in it.
    av_dict_free(&options);
    if (result < 0) {
        qWarning() << "can not open video encoder" << errorText(result);
        return VideoEncoderOpenFail;
    }
    qInfo() << "window pictures:" << m->videoDecoderContext->width << "x" << m->videoDecoderContext->height
            << "pixel format:" << m->videoDecoderContext->pix_fmt;
    return 0;
}

// Returns 0 or one of the Output error codes. The container is chosen by FFmpeg from the file
// name's extension, as no format is given.
int ScreenRecorder::recordFileOutput()
{
    Media *m = m_media.get();
    const QByteArray path = m_recordFile.toUtf8();
    qInfo() << "output file:" << m_recordFile;
    AVFormatContext *output = nullptr;
    if (path.isEmpty() || avformat_alloc_output_context2(&output, nullptr, nullptr, path.constData()) < 0 || !output) {
        qWarning() << "can not make the output context of the file" << m_recordFile;
        return OutputAllocFail;
    }
    // In microseconds: the muxer holds at most one second of one stream back while waiting for the
    // other.
    output->max_interleave_delta = maxInterleaveDeltaUs;
    // Sound is stream 0, pictures stream 1. Pictures are stamped by the clock, not counted: their stream is
    // offered the 90 kHz clock rather than the encoder's tenths of a second.
    for (AVCodecContext *encoder : { m->audioEncoderContext, m->videoEncoderContext }) {
        AVStream *stream = avformat_new_stream(output, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder) < 0) {
            qWarning() << "can not add a stream to the output file";
            avformat_free_context(output);
            return OutputStreamFail;
        }
        // The muxer may change a stream's time base in avformat_write_header; writePacket reads it
        // at each write, so it follows any change.
        stream->time_base = encoder == m->videoEncoderContext ? AVRational { 1, 90000 } : encoder->time_base;
        qInfo() << "set tbn:" << stream->time_base.num << "/" << stream->time_base.den;
        qInfo() << "set tbc:" << encoder->time_base.num << "/" << encoder->time_base.den;
    }
    // Formats with AVFMT_NOFILE do their own output and get no file from avio_open.
    if (!(output->oformat->flags & AVFMT_NOFILE)) {
        const int result = avio_open(&output->pb, path.constData(), AVIO_FLAG_WRITE);
        if (result < 0) {
            qWarning() << "can not open the output file" << m_recordFile << errorText(result);
            avformat_free_context(output);
            return OutputOpenFail;
        }
    }
    qInfo() << "start write the header of the output file!";
    const int result = avformat_write_header(output, nullptr);
    if (result < 0) {
        qWarning() << "can not write the header of the output file!" << result << errorText(result);
        // The file is closed before the context is freed, as the context no longer owns it once
        // freed.
        if (!(output->oformat->flags & AVFMT_NOFILE))
            avio_closep(&output->pb);
        avformat_free_context(output);
        return OutputHeaderFail;
    }
    // The context is published only with its header written, so writePacket never writes into a
    // file without a header.
    QMutexLocker lock(&m->outputLock);
    m->outputContext = output;
    m->outputHeaderWritten = true;
    return 0;
}

// Always returns -1 after failing the start, except when a stop was asked: then the failure is
// taken as that stop and signalRecordFail is not sent.
int ScreenRecorder::openFailed(int code, const char *text)
{
    if (m_quitRequested.load())
        return endWithoutRecording();
    qWarning() << text << code;
    m_state.store(StateTearingDown);
    resetMediaCtx(m_media.get());
    m_state.store(StateIdle);
    emit signalRecordFail(code);
    m_ended.store(true);
    emit signalRecordExit();
    return -1;
}

// Returns 0 and answers the interface with signalGUIResponse instead of a failure.
int ScreenRecorder::endWithoutRecording()
{
    qInfo() << "stopped before the recording began";
    m_state.store(StateTearingDown);
    resetMediaCtx(m_media.get());
    m_state.store(StateIdle);
    emit signalGUIResponse();
    m_ended.store(true);
    emit signalRecordExit();
    return 0;
}

// Example of the picture size: YUV420P at 1280x720 with one-byte alignment takes 1280*720*3/2 =
// 1382400 bytes.
bool ScreenRecorder::allocBuffers()
{
    Media *m = m_media.get();
    const int pictureBytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, videoWidth, videoHeight, 1);
    if (pictureBytes <= 0)
        return false;
    // The picture buffer backs m_videoFrame's planes through av_image_fill_arrays, so encodeVideo
    // reading the FIFO into it fills the frame without another copy.
    m_pictureBuffer = static_cast<uint8_t *>(av_malloc(size_t(pictureBytes)));
    m_videoFrame = av_frame_alloc();
    m_audioFrame = av_frame_alloc();
    m_videoPacket = av_packet_alloc();
    m_audioPacket = av_packet_alloc();
    // On false whatever was already allocated stays set; recordFileOrRtmp frees it with
    // freeBuffers.
    if (!m_pictureBuffer || !m_videoFrame || !m_audioFrame || !m_videoPacket || !m_audioPacket)
        return false;
    if (av_image_fill_arrays(
            m_videoFrame->data, m_videoFrame->linesize, m_pictureBuffer, AV_PIX_FMT_YUV420P, videoWidth, videoHeight, 1)
        < 0)
        return false;
    m_videoFrame->width = videoWidth;
    m_videoFrame->height = videoHeight;
    m_videoFrame->format = AV_PIX_FMT_YUV420P;
    {
        QMutexLocker lock(&m->frameLock);
        m->pictureBytes = pictureBytes;
        // Elements of one byte and room for exactly one picture, with no growth: the capture loop
        // drops a new picture while the last one is still queued.
        m->frameFifo = av_fifo_alloc2(size_t(pictureBytes), 1, 0);
        if (!m->frameFifo)
            return false;
    }
    QMutexLocker lock(&m->sampleLock);
    // Starts with room for four frames; queueSamples caps how many samples it holds at
    // maxQueuedSamples.
    m->sampleFifo = av_audio_fifo_alloc(m->audioEncoderContext->sample_fmt, 1, audioFrameSize * 4);
    // The first samples queued set sampleHead, since the anchor is pending.
    m->sampleHead = 0;
    m->sampleEncodedEnd = 0;
    m->sampleAnchorPending = true;
    return m->sampleFifo != nullptr;
}

// Each FFmpeg call here sets its pointer to null, so the destructor's later call finds nothing
// left to free.
void ScreenRecorder::freeBuffers()
{
    av_freep(&m_pictureBuffer);
    av_frame_free(&m_videoFrame);
    av_frame_free(&m_audioFrame);
    av_packet_free(&m_videoPacket);
    av_packet_free(&m_audioPacket);
}

// Blocks for the whole recording. Returns 0 when it ends or is stopped, -1 when the start fails;
// either way signalRecordExit is sent and m_ended set.
int ScreenRecorder::recordFileOrRtmp()
{
    Media *m = m_media.get();
    m_state.store(StateOpening);
    {
        // Each loop adds its bit when it ends: 1 for sound, 2 for pictures, 4 for this loop.
        QMutexLocker lock(&m->exitLock);
        m->exitMask = 0;
    }
    qInfo() << "start" << m_recordFile;
    // A stop that came during an open step is caught between the steps and ends the start without
    // a failure.
    if (m_quitRequested.load())
        return endWithoutRecording();
    int result = initAudioDevice();
    if (result != 0)
        return openFailed(result, "open audio fail");
    if (m_quitRequested.load())
        return endWithoutRecording();
    result = InitGDIDevice(QRect(), false);
    if (result != 0)
        return openFailed(result, "open video fail");
    if (m_quitRequested.load())
        return endWithoutRecording();
    // timelineUs and startTimeUs measure from this point; every capture time is an offset from it.
    m->startTimeline();
    result = recordFileOutput();
    if (result != 0)
        return openFailed(result, "open output file fail");
    if (m_quitRequested.load())
        return endWithoutRecording();

    qInfo() << "record initila ok";
    // Set before the threads start, or their loops would end at once.
    m->audioRunning.store(true);
    m->videoRunning.store(true);
    m->mainRunning.store(true);
    if (!allocBuffers()) {
        qWarning() << "can not allocate the frame and sample buffers";
        freeBuffers();
        return openFailed(OutputAllocFail, "open output file fail");
    }
    // From here the inputs hold the running flags instead of opening, so stopping a capture goes
    // through audioRunning and videoRunning.
    m->videoInput.setRunningFlag(&m->videoRunning);
    m->audioInput.setRunningFlag(&m->audioRunning);
    m_videoThread = std::thread(&ScreenRecorder::videoCaptureLoop, this);
    m_audioThread = std::thread(&ScreenRecorder::audioCaptureLoop, this);
    // In this state QuitRecord only sets m_quitRequested, which this loop checks on each pass.
    m_state.store(StateRecording);
    emit signalRecordSuccess();

    bool first = true;
    while (m->mainRunning.load()) {
        if (first) {
            first = false;
            emit signalGUIResponse();
        }
        // The captures are told first and given 100 ms before the loop leaves; both are joined
        // below anyway.
        if (m_quitRequested.load()) {
            m->audioRunning.store(false);
            m->videoRunning.store(false);
            QThread::msleep(100);
            m->mainRunning.store(false);
            break;
        }
        if (m->isPaused()) {
            QThread::msleep(10);
            continue;
        }
        // At most one picture and one audio frame are encoded per pass, as the picture FIFO holds
        // one and encodeAudio takes one frame.
        encodeVideo();
        encodeAudio();
        QThread::msleep(1);
    }

    m_recordPts.store(0);
    m->setPaused(false);
    m->audioRunning.store(false);
    m->videoRunning.store(false);
    // The captures must stop before flushing, so that nothing reaches the queues after the
    // encoders are drained.
    if (m_videoThread.joinable())
        m_videoThread.join();
    if (m_audioThread.joinable())
        m_audioThread.join();
    // Packets still inside the encoders go to the file; this must come before freeBuffers, since
    // flushEncoders does nothing without the packets.
    flushEncoders();
    freeBuffers();
    loopEnded(4, "RecordFile exit,alreadyExitThread:");
    bool last = false;
    {
        QMutexLocker lock(&m->exitLock);
        // 7 is 1|2|4: both captures and this loop have ended. The mask is cleared so the next
        // recording counts afresh, and only then is the trailer written.
        last = m->exitMask == 7;
        if (last)
            m->exitMask = 0;
    }
    if (last) {
        qInfo() << "last exit thread:RecordFile";
        teardown();
    }
    // The upload signal goes whether or not teardown ran and the trailer was written.
    emit signalFileUpload();
    emit signalGUIResponse();
    qInfo() << "record_file thread exit end";
    m_ended.store(true);
    emit signalRecordExit();
    return 0;
}

// Writes the trailer, closes any share still open and resets Media, marking the state TearingDown
// until it is Idle again.
void ScreenRecorder::teardown()
{
    m_state.store(StateTearingDown);
    const int tail = WriteFileTail();
    if (tail < 0)
        qWarning() << "the trailer of the output file was not written:" << errorText(tail);
    {
        QMutexLocker lock(&m_media->outputLock);
        if (m_media->share) {
            m_media->share->close(true);
            m_media->share.reset();
            m_media->rtmpOutput = nullptr;
        }
    }
    resetMediaCtx(m_media.get());
    m_state.store(StateIdle);
}

// The bit is added under exitLock, as the loops end on different threads.
void ScreenRecorder::loopEnded(int bit, const char *text)
{
    QMutexLocker lock(&m_media->exitLock);
    m_media->exitMask |= bit;
    qInfo() << text << m_media->exitMask;
}

// Runs on its own thread: reads window packets, decodes them, scales each picture to the output
// size in YUV420P and queues it with the time it was read.
void ScreenRecorder::videoCaptureLoop()
{
    Media *m = m_media.get();
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    AVFrame *scaled = av_frame_alloc();
    int pictureBytes = 0;
    {
        QMutexLocker lock(&m->frameLock);
        // allocBuffers sets pictureBytes before this thread starts; it is read under the same lock
        // it was written under.
        pictureBytes = m->pictureBytes;
    }
    uint8_t *picture = static_cast<uint8_t *>(av_malloc(size_t(pictureBytes)));
    bool ready = packet && frame && scaled && picture;
    if (ready) {
        scaled->width = videoWidth;
        scaled->height = videoHeight;
        scaled->format = AV_PIX_FMT_YUV420P;
        // The scaled frame owns its buffer; av_frame_make_writable below makes sure the scaler
        // writes into memory this thread alone holds.
        ready = av_frame_get_buffer(scaled, 0) >= 0;
    }
    // Without buffers both loops are skipped, but loopEnded still runs, so the exit bit is still
    // set.
    if (!ready)
        qCritical() << "the window capture has no buffers";
    qInfo() << "output format:" << videoWidth << "x" << videoHeight << "yuv420p";

    QElapsedTimer warmUp;
    warmUp.start();
    // For videoWarmUpMs the packets read are thrown away; only the loop after this one keeps
    // pictures.
    while (ready && m->videoRunning.load() && warmUp.elapsed() < videoWarmUpMs) {
        if (m->videoInput.read(packet) == 0) {
            qInfo() << "Lose some video frames";
            av_packet_unref(packet);
        }
    }
    int failures = 0;
    while (ready && m->videoRunning.load()) {
        const int readResult = m->videoInput.read(packet);
        // No packet this time; the loop condition decides whether to go on.
        if (readResult == AVERROR_EXIT)
            continue;
        if (readResult < 0) {
            if (worthLogging(++failures))
                qWarning() << "Couldn't read video frame" << errorText(readResult) << "count:" << failures;
            continue;
        }
        failures = 0;
        // While paused, packets are still read so the device does not back up, and then dropped.
        if (m->isPaused()) {
            av_packet_unref(packet);
            QThread::msleep(10);
            continue;
        }
        if (packet->stream_index != m->videoStreamIndex) {
            qWarning() << "abnormal packet_index: " << packet->stream_index;
            av_packet_unref(packet);
            QThread::msleep(50);
            continue;
        }
        // The time is taken as the read returns, before decoding, and goes with every picture this
        // packet gives.
        const int64_t takenUs = m->timelineUs();
        int result = avcodec_send_packet(m->videoDecoderContext, packet);
        av_packet_unref(packet);
        if (result < 0) {
            qWarning() << "video:avcodec_send_packet failed" << errorText(result);
            continue;
        }
        // One packet may give several pictures or none; EAGAIN ends the inner loop normally.
        while ((result = avcodec_receive_frame(m->videoDecoderContext, frame)) >= 0) {
            // The cached scaler is kept while the window's size and format stay the same; a
            // resized window gets a new one.
            m->scaler = sws_getCachedContext(m->scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                videoWidth, videoHeight, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
            // Any step failing drops this picture only.
            const bool converted = m->scaler && av_frame_make_writable(scaled) >= 0
                && sws_scale(m->scaler, frame->data, frame->linesize, 0, frame->height, scaled->data, scaled->linesize)
                    > 0
                && av_image_copy_to_buffer(picture, pictureBytes, scaled->data, scaled->linesize, AV_PIX_FMT_YUV420P,
                       videoWidth, videoHeight, 1)
                    == pictureBytes;
            av_frame_unref(frame);
            if (!converted) {
                qWarning() << "the window's picture could not be scaled";
                continue;
            }
            // A picture the encoder has not taken yet is not overwritten: this one is dropped.
            QMutexLocker lock(&m->frameLock);
            // With room for one picture, there is space only once encodeVideo has taken the last
            // one; the time is written with the picture so the two always match.
            if (m->frameFifo && av_fifo_can_write(m->frameFifo) >= size_t(pictureBytes)) {
                av_fifo_write(m->frameFifo, picture, size_t(pictureBytes));
                m->frameTimeUs = takenUs;
            }
        }
        // EAGAIN and EOF are the normal ends of draining; anything else is logged.
        if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
            qWarning() << "video:avcodec_receive_frame encoder failed!" << errorText(result);
    }
    av_freep(&picture);
    av_frame_free(&scaled);
    av_frame_free(&frame);
    av_packet_free(&packet);
    loopEnded(2, "thread_gdi_fifo exit,alreadyExitThread:");
    qInfo() << "video_fifo thread exit end";
}

// Runs on its own thread: reads microphone packets, decodes them and passes each frame with its
// read time to queueSamples.
void ScreenRecorder::audioCaptureLoop()
{
    Media *m = m_media.get();
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const bool ready = packet && frame;
    if (!ready)
        qCritical() << "the microphone capture has no buffers";
    QElapsedTimer warmUp;
    warmUp.start();
    while (ready && m->audioRunning.load() && warmUp.elapsed() < audioWarmUpMs) {
        if (m->audioInput.read(packet) == 0) {
            qInfo() << "Lose some audio samples";
            av_packet_unref(packet);
        }
    }
    qInfo() << "fifo audio frame";
    int failures = 0;
    bool ignoring = false;
    while (ready && m->audioRunning.load()) {
        const int readResult = m->audioInput.read(packet);
        if (readResult == AVERROR_EXIT)
            continue;
        if (readResult < 0) {
            if (worthLogging(++failures))
                qWarning() << "Couldn't read audio frame" << errorText(readResult) << "count:" << failures;
            continue;
        }
        failures = 0;
        if (m->isPaused()) {
            av_packet_unref(packet);
            QThread::msleep(10);
            continue;
        }
        const int64_t readUs = m->timelineUs();
        // Packets in the first audioIgnoreUs after the time line starts are dropped; ignoring
        // keeps that to a single log line.
        if (av_gettime() - m->startTimeUs() < audioIgnoreUs) {
            if (!ignoring)
                qInfo() << "audio packet read fast,ignore";
            ignoring = true;
            av_packet_unref(packet);
            continue;
        }
        int result = avcodec_send_packet(m->audioDecoderContext, packet);
        av_packet_unref(packet);
        if (result < 0) {
            qWarning() << "avcodec send packet failed" << errorText(result);
            continue;
        }
        // Every decoded frame carries the time of the read that brought it.
        while ((result = avcodec_receive_frame(m->audioDecoderContext, frame)) >= 0) {
            queueSamples(frame, readUs);
            av_frame_unref(frame);
        }
        if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
            qWarning() << "audio avcodec_receive_frame failed" << errorText(result);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    loopEnded(1, "thread_audio_fifo exit,alreadyExitThread:");
    qInfo() << "audio_fifo thread exit end";
}

// Converts a decoded frame to the encoder's format, rate and one channel, and appends it to
// sampleFifo; the first append after an anchor request sets where the sound starts.
void ScreenRecorder::queueSamples(const AVFrame *frame, int64_t readUs)
{
    Media *m = m_media.get();
    AVCodecContext *encoder = m->audioEncoderContext;
    // The resampler is made from the first frame that arrives and kept for the later ones.
    if (!m->resampler) {
        // Empty: a copy into it first frees what it holds.
        AVChannelLayout input {};
        // An unspecified or invalid layout gets the default one for its channel count, at least
        // one channel.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0)
            av_channel_layout_default(&input, qMax(1, frame->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&input, &frame->ch_layout);
        const int result = swr_alloc_set_opts2(&m->resampler, &encoder->ch_layout, encoder->sample_fmt, sampleRate,
            &input, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&input);
        // After a failure the resampler is freed, so the next frame tries again; this frame's
        // samples are lost.
        if (result < 0 || swr_init(m->resampler) < 0) {
            qWarning() << "no resampler for the microphone's sound" << frame->format << frame->sample_rate;
            swr_free(&m->resampler);
            return;
        }
    }
    // An upper bound on the output for this frame, counting samples the resampler still holds.
    const int room = swr_get_out_samples(m->resampler, frame->nb_samples);
    if (room <= 0)
        return;
    uint8_t **converted = nullptr;
    // A single plane of room samples in the encoder's format, matching its one channel.
    if (av_samples_alloc_array_and_samples(&converted, nullptr, 1, room, encoder->sample_fmt, 0) < 0) {
        qWarning() << "Couldn't allocate converted input samples.";
        return;
    }
    const int count = swr_convert(
        m->resampler, converted, room, const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (count < 0) {
        qWarning() << "Couldn't convert input samples.";
    } else if (count > 0) {
        QMutexLocker lock(&m->sampleLock);
        if (!m->sampleFifo) {
            qWarning() << "record audio fifo nullptr";
        } else {
            if (m->sampleAnchorPending) {
                // These samples were taken over the block that ended when the read returned.
                av_audio_fifo_reset(m->sampleFifo);
                // The converted samples end at the read, so their start lies count samples
                // earlier. Example at 48000 Hz: readUs 2000000 gives 96000, less 1024 samples
                // gives 94976.
                const int64_t takenAt = av_rescale(readUs, sampleRate, 1000000) - count;
                // Never before what has already been encoded, so audio pts do not go back after a
                // new anchor.
                m->sampleHead = qMax(takenAt, m->sampleEncodedEnd);
                m->sampleAnchorPending = false;
                qInfo() << "sound starts at" << m->sampleHead * 1000 / sampleRate << "ms";
            }
            // A batch that would overfill the queue is dropped whole, not in part.
            if (av_audio_fifo_size(m->sampleFifo) + count > maxQueuedSamples)
                qWarning() << "the sound queue is full, samples dropped:" << count;
            else if (av_audio_fifo_write(m->sampleFifo, reinterpret_cast<void **>(converted), count) < count)
                qWarning() << "Couldn't write data to FIFO.";
        }
    }
    // Both the sample buffer and the pointer array were allocated above, so both are freed.
    av_freep(&converted[0]);
    av_freep(&converted);
}

// Takes the queued picture if there is one, stamps it in the encoder's time base and encodes it.
void ScreenRecorder::encodeVideo()
{
    Media *m = m_media.get();
    int64_t takenUs = 0;
    {
        QMutexLocker lock(&m->frameLock);
        if (!m->frameFifo || m->pictureBytes <= 0 || av_fifo_can_read(m->frameFifo) < size_t(m->pictureBytes))
            return;
        av_fifo_read(m->frameFifo, m_pictureBuffer, size_t(m->pictureBytes));
        takenUs = m->frameTimeUs;
    }
    AVCodecContext *encoder = m->videoEncoderContext;
    // Example with a time base of 1/10: 1230000 µs gives pts 12; a next picture at 1240000 µs also
    // gives 12 and is raised to 13, as the encoder needs rising pts.
    int64_t pts = av_rescale_q(takenUs, microseconds, encoder->time_base);
    if (m_lastFramePts != INT64_MIN && pts <= m_lastFramePts)
        pts = m_lastFramePts + 1;
    m_lastFramePts = pts;
    m_videoFrame->pts = pts;
    // The pair keeps the exact microsecond time for receiveVideoPackets; at most 64 pairs are
    // kept, oldest dropped first.
    m_framesInEncoder.emplace_back(pts, takenUs);
    while (m_framesInEncoder.size() > maxFramesInEncoder)
        m_framesInEncoder.pop_front();
    const int result = avcodec_send_frame(encoder, m_videoFrame);
    if (result < 0) {
        qWarning() << "avcodec_send_frame failed" << errorText(result);
        // The encoder refused the picture, so its pair is taken back out.
        m_framesInEncoder.pop_back();
        return;
    }
    receiveVideoPackets();
}

// Drains every packet the video encoder has ready and gives each the time its picture was taken.
void ScreenRecorder::receiveVideoPackets()
{
    Media *m = m_media.get();
    for (;;) {
        const int result = avcodec_receive_packet(m->videoEncoderContext, m_videoPacket);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0) {
            qWarning() << "video avcodec_receive_packet AVERROR" << errorText(result);
            qWarning() << "Error during decoding video";
            return;
        }
        // Stamped with the time the picture was taken, in microseconds; each output gets it in its own time base.
        int64_t takenUs = -1;
        // Pairs older than this packet's pts belong to pictures that gave no packet, and are
        // dropped.
        while (!m_framesInEncoder.empty() && m_framesInEncoder.front().first < m_videoPacket->pts)
            m_framesInEncoder.pop_front();
        if (!m_framesInEncoder.empty() && m_framesInEncoder.front().first == m_videoPacket->pts) {
            takenUs = m_framesInEncoder.front().second;
            m_framesInEncoder.pop_front();
        } else {
            // No matching pair: the current time line is used instead.
            takenUs = m->timelineUs();
        }
        // The first packet lasts 85/90000 s, which is 944 µs after rounding.
        int64_t duration = av_rescale(firstPictureDuration90k, 1000000, 90000);
        if (m_lastVideoUs != INT64_MIN) {
            // Example: the last picture at 2000000 µs and this one at 2000400 µs moves this to
            // 2001000 µs, with a duration of 1000 µs.
            takenUs = qMax(takenUs, m_lastVideoUs + minPictureStepUs);
            duration = takenUs - m_lastVideoUs;
        }
        m_lastVideoUs = takenUs;
        m_videoPacket->pts = takenUs;
        m_videoPacket->dts = takenUs;
        m_videoPacket->duration = duration;
        // writePacket rescales from microseconds: in the file's 90 kHz stream, 2001000 µs becomes
        // 180090.
        writePacket(m_videoPacket, 1, microseconds, true);
    }
}

// Takes one frame's worth of samples from the queue when enough are there, stamps it with its
// place on the time line and encodes it.
void ScreenRecorder::encodeAudio()
{
    Media *m = m_media.get();
    AVCodecContext *encoder = m->audioEncoderContext;
    // The encoder's frame size when it set one, but never above audioFrameSize.
    const int frameSize = encoder->frame_size > 0 ? qMin(encoder->frame_size, audioFrameSize) : audioFrameSize;
    {
        QMutexLocker lock(&m->sampleLock);
        if (!m->sampleFifo) {
            if (worthLogging(++m_idleAudioPasses))
                qWarning() << "audioRecordFifo not inital";
            return;
        }
        if (av_audio_fifo_size(m->sampleFifo) < frameSize) {
            // A short queue is normal while recording; it is only logged, and throttled, once the
            // sound capture has stopped.
            if (!m->audioRunning.load() && worthLogging(++m_idleAudioPasses))
                qInfo() << "not enough data for audioRecord";
            return;
        }
        m_idleAudioPasses = 0;
        m_audioFrame->nb_samples = frameSize;
        m_audioFrame->format = encoder->sample_fmt;
        m_audioFrame->sample_rate = encoder->sample_rate;
        av_channel_layout_copy(&m_audioFrame->ch_layout, &encoder->ch_layout);
        if (av_frame_get_buffer(m_audioFrame, 0) < 0) {
            qWarning() << "no buffer for an audio frame";
            av_frame_unref(m_audioFrame);
            return;
        }
        av_audio_fifo_read(m->sampleFifo, reinterpret_cast<void **>(m_audioFrame->data), frameSize);
        // Stamped by where its first sample lies on the time line.
        m_audioFrame->pts = m->sampleHead;
        // sampleEncodedEnd follows the head so that a later anchor in queueSamples cannot start
        // before samples already encoded.
        m->sampleHead += frameSize;
        m->sampleEncodedEnd = m->sampleHead;
    }
    const int result = avcodec_send_frame(encoder, m_audioFrame);
    // The frame's buffer is released; each call gets a new one from av_frame_get_buffer.
    av_frame_unref(m_audioFrame);
    if (result < 0) {
        qWarning() << "avcodec_send_frame audio failed" << errorText(result);
        return;
    }
    receiveAudioPackets();
    ++m_audioFrameCount;
}

void ScreenRecorder::receiveAudioPackets()
{
    Media *m = m_media.get();
    AVCodecContext *encoder = m->audioEncoderContext;
    for (;;) {
        const int result = avcodec_receive_packet(encoder, m_audioPacket);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0) {
            qWarning() << "audio avcodec_receive_packet failed" << errorText(result);
            return;
        }
        if (m_audioPacket->pts != AV_NOPTS_VALUE)
            m_recordPts.store(qMax<int64_t>(0, m_audioPacket->pts) / sampleRate);
        // Sound goes as stream 0 in the encoder's time base of one sample.
        writePacket(m_audioPacket, 0, encoder->time_base, false);
    }
}

// A null frame puts each encoder into draining, so the receive loops run until EOF and take every
// packet left; after this the encoders take no more frames.
void ScreenRecorder::flushEncoders()
{
    Media *m = m_media.get();
    // Without the packets, allocated in allocBuffers, there is nowhere to receive into, so nothing
    // is flushed.
    if (!m_videoPacket || !m_audioPacket)
        return;
    if (m->videoEncoderContext && avcodec_send_frame(m->videoEncoderContext, nullptr) >= 0)
        receiveVideoPackets();
    if (m->audioEncoderContext && avcodec_send_frame(m->audioEncoderContext, nullptr) >= 0)
        receiveAudioPackets();
}

// Under outputLock: writes the packet to the file when its header is written, and a copy to the
// share when one is running and the packet falls after the share's start.
void ScreenRecorder::writePacket(AVPacket *packet, int streamIndex, const AVRational &timeBase, bool isVideo)
{
    Media *m = m_media.get();
    QMutexLocker lock(&m->outputLock);
    AVPacket *shared = nullptr;
    if (m->rtmpOutput && g_shareRtmpFlag.load() && packet->pts != AV_NOPTS_VALUE) {
        const int64_t us = av_rescale_q(packet->pts, timeBase, microseconds);
        // The share's pictures begin with a whole one.
        const bool wanted = !isVideo || m->shareVideoStarted || (packet->flags & AV_PKT_FLAG_KEY);
        if (us >= m->shareStartUs && wanted) {
            // The copy is made before the file write, as av_interleaved_write_frame takes the
            // packet's data and rescales its time stamps.
            shared = av_packet_clone(packet);
            if (isVideo)
                m->shareVideoStarted = true;
        }
    }
    if (m->outputContext && m->outputHeaderWritten) {
        packet->stream_index = streamIndex;
        // Into the stream's time base as it stands after the header was written.
        av_packet_rescale_ts(packet, timeBase, m->outputContext->streams[streamIndex]->time_base);
        packet->pos = -1;
        const int result = av_interleaved_write_frame(m->outputContext, packet);
        // Separate counts for sound and pictures, so one failing does not hide the other in the
        // throttled log.
        int &failures = isVideo ? m_videoWriteFailures : m_audioWriteFailures;
        if (result < 0) {
            if (worthLogging(++failures))
                qWarning() << (isVideo ? "write video fail" : "write audio fail file") << errorText(result);
        } else {
            failures = 0;
        }
    }
    // Leaves the packet empty for the next receive.
    av_packet_unref(packet);
    if (!shared)
        return;
    // The share's stream starts at 0 when the share begins.
    const int64_t offset = av_rescale_q(m->shareStartUs, microseconds, timeBase);
    // Example: a share starting at 5000000 µs turns a picture at 5040000 µs into 40000 µs in the
    // share; earlier stamps become 0.
    shared->pts = qMax<int64_t>(0, shared->pts - offset);
    // A packet without dts gets its pts.
    shared->dts = shared->dts == AV_NOPTS_VALUE ? shared->pts : qMax<int64_t>(0, shared->dts - offset);
    shared->stream_index = streamIndex;
    av_packet_rescale_ts(shared, timeBase, m->rtmpOutput->streams[streamIndex]->time_base);
    shared->pos = -1;
    // The write is given the share's limit, and the deadline is set to 0 once the write returns.
    m->share->armDeadline(m->share->writeLimit());
    const int result = av_interleaved_write_frame(m->rtmpOutput, shared);
    m->share->armDeadline(0);
    av_packet_free(&shared);
    if (result < 0) {
        qWarning() << (isVideo ? "write video fail" : "write audio fail rtmp") << errorText(result);
        // A failed write ends the share at once; the file goes on with the next packet.
        dropShare();
    }
}

void ScreenRecorder::dropShare()
{
    // Under the output lock. A share that cannot take a packet within its limit is given up: the recording
    // goes on into the file alone instead of waiting on the server for every packet.
    Media *m = m_media.get();
    qWarning() << "the share is given up, the recording goes on into the file";
    if (m->share) {
        m->share->abort();
        m->share->close(false);
        m->share.reset();
    }
    m->rtmpOutput = nullptr;
    g_shareRtmpFlag.store(false);
    // Called from writePacket, so this signal is sent while outputLock is still held.
    emit signalShareRtmpExit();
}
