/*
 * Tests that the share context writes an flv header only when it has codecs and a reachable RTMP
 * server, and that it gives up at its deadline or on abort. Against a test RTMP server, a refused
 * port and a server that never answers, each test opens real AAC and libx264 encoders through
 * Encoders. It hands them to the share, calls writeHeader and inspects the output context. On
 * success that context holds two streams with audio first, and after every failure it is absent.
 */
#include "tests/support/rtmpserver.h"

#include "tests/support/threadlog.h"
#include "vrek/record/sharertmpcontext.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtConcurrent>
#include <QtTest>

namespace {
// The recording's two encoders, opened as the recorder opens them.
struct Encoders
{
    AVCodecContext *audio = nullptr;
    AVCodecContext *video = nullptr;

    // Opens mono AAC at 32000 Hz and 32000 bit/s, and 1280x720 YUV420P H.264 with a time base of
    // 1/10. A context that fails to open is freed, which leaves its pointer null, so callers check
    // both pointers before using them.
    Encoders()
    {
        const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        audio = avcodec_alloc_context3(aac);
        av_channel_layout_default(&audio->ch_layout, 1);
        audio->sample_rate = 32000;
        // Takes the first sample format the AAC encoder lists, which it is sure to accept.
        audio->sample_fmt = aac->sample_fmts[0];
        audio->bit_rate = 32000;
        audio->time_base = AVRational { 1, 32000 };
        // The global header flag puts each codec's headers into extradata instead of into every
        // packet.
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(audio, aac, nullptr) < 0)
            avcodec_free_context(&audio);
        const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
        video = avcodec_alloc_context3(h264);
        video->width = 1280;
        video->height = 720;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->time_base = AVRational { 1, 10 };
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary *options = nullptr;
        av_dict_set(&options, "tune", "zerolatency", 0);
        av_dict_set(&options, "profile", "baseline", 0);
        if (avcodec_open2(video, h264, &options) < 0)
            avcodec_free_context(&video);
        av_dict_free(&options);
    }
    // avcodec_free_context does nothing on a null pointer, so contexts that a test already freed,
    // or that failed to open, need no special case here.
    ~Encoders()
    {
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
    }
};
} // namespace

class TestShareRtmpContext : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void headerToServerWithSoundFirst();
    void nothingToShareWritesNoHeader();
    void refusedAddressFails();
    void silentServerFailsAtTheDeadline();
    void abortEndsAWaitingConnect();
};

void TestShareRtmpContext::initTestCase()
{
    // The header is written from a pool thread too, which logs there, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
}

void TestShareRtmpContext::headerToServerWithSoundFirst()
{
    RtmpServer server;
    QVERIFY(server.start());
    Encoders encoders;
    QVERIFY(encoders.audio && encoders.video);
    ShareRtmpContext share;
    share.setRtmpUrl(server.url("share"));
    QVERIFY(share.setAudioCodecContext(encoders.audio));
    QVERIFY(share.setVideoCodecContext(encoders.video));
    // The encoders may go while the share lives on.
    avcodec_free_context(&encoders.audio);
    avcodec_free_context(&encoders.video);
    // The header is written after both encoders are gone, so it can draw only on what the two
    // setters took from them.
    QVERIFY(share.writeHeader());
    AVFormatContext *output = share.getOutputContext();
    QVERIFY(output);
    QCOMPARE(QString(output->oformat->name), QString("flv"));
    QCOMPARE(int(output->nb_streams), 2);
    QCOMPARE(output->streams[0]->codecpar->codec_id, AV_CODEC_ID_AAC);
    QCOMPARE(output->streams[1]->codecpar->codec_id, AV_CODEC_ID_H264);
    QCOMPARE(output->streams[1]->codecpar->width, 1280);
    // close(true) is expected to release the output context.
    share.close(true);
    QVERIFY(!share.getOutputContext());
}

void TestShareRtmpContext::nothingToShareWritesNoHeader()
{
    ShareRtmpContext share;
    share.setRtmpUrl("rtmp://127.0.0.1:1/live/share");
    // Both setters refuse a null context, so nothing is left to share and writeHeader must fail
    // without making an output context.
    QVERIFY(!share.setAudioCodecContext(nullptr));
    QVERIFY(!share.setVideoCodecContext(nullptr));
    QVERIFY(!share.writeHeader());
    QVERIFY(!share.getOutputContext());
}

void TestShareRtmpContext::refusedAddressFails()
{
    // Listening on port 0 takes a free port, and closing it at once leaves a port where
    // connections are refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    Encoders encoders;
    ShareRtmpContext share;
    share.setRtmpUrl(QString("rtmp://127.0.0.1:%1/live/share").arg(port));
    QVERIFY(share.setAudioCodecContext(encoders.audio));
    QVERIFY(share.setVideoCodecContext(encoders.video));
    QVERIFY(!share.writeHeader());
    QVERIFY(!share.getOutputContext());
}

void TestShareRtmpContext::silentServerFailsAtTheDeadline()
{
    QTcpServer silent; // takes the connection, never answers the handshake
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    Encoders encoders;
    ShareRtmpContext share;
    // With these limits the test expects the wait to last at least 500 ms and less than 2000 ms.
    // The lower bound shows the failure came from the deadline, not from a refused connection.
    share.setLimits(600, 600, 200);
    share.setRtmpUrl(QString("rtmp://127.0.0.1:%1/live/share").arg(silent.serverPort()));
    QVERIFY(share.setAudioCodecContext(encoders.audio));
    QVERIFY(share.setVideoCodecContext(encoders.video));
    QElapsedTimer took;
    took.start();
    QVERIFY(!share.writeHeader());
    QVERIFY2(took.elapsed() >= 500 && took.elapsed() < 2000, qPrintable(QString::number(took.elapsed())));
    QVERIFY(!share.getOutputContext());
}

void TestShareRtmpContext::abortEndsAWaitingConnect()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    Encoders encoders;
    ShareRtmpContext share;
    share.setRtmpUrl(QString("rtmp://127.0.0.1:%1/live/share").arg(silent.serverPort()));
    QVERIFY(share.setAudioCodecContext(encoders.audio));
    QVERIFY(share.setVideoCodecContext(encoders.video));
    QElapsedTimer took;
    took.start();
    // writeHeader runs on a pool thread so that the main thread stays free to call abort while the
    // connect waits.
    QFuture<bool> header = QtConcurrent::run([&share] { return share.writeHeader(); });
    // After 200 ms the connect must still be waiting, or the abort below would prove nothing.
    QTest::qWait(200);
    QVERIFY(header.isRunning());
    share.abort();
    header.waitForFinished();
    QVERIFY(!header.result());
    // Finishing in under 1500 ms shows that abort cut the wait short.
    QVERIFY2(took.elapsed() < 1500, qPrintable(QString::number(took.elapsed())));
}

// The tests run under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestShareRtmpContext)
#include "tst_sharertmpcontext.moc"
