// tavipad CODE [--wait SECONDS] [--from ADDRESS] [--pipelined POINTS] [--too-large POINTS] [--gives-up BYTES]
// [--head LENGTH] [--again]: a pad for the lecturer's class window, built from the test fixture. CODE is the pairing
// pop-up's caption code "<number>-<port>". It logs in (the pop-up must be open; it tries again until it is, for up to
// SECONDS, 120 by default), turns a page, draws a stroke, then keeps its heartbeat and prints what the PC sends until
// the PC drops it or it is stopped. ADDRESS is the pad's own address, on a machine that has several. --pipelined
// sends a stroke of that many points in the same write as its login, without waiting for the answer; --too-large
// draws a stroke of that many points before its stroke. --gives-up then starts a frame of 64 MiB (or LENGTH) and
// stops after BYTES of it, its heartbeat going on. --again: dropped by the PC, it logs in again at once, as a pad
// that reconnects by itself does, turns a page and keeps its heartbeat.
#include "tests/support/padclient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

#include <cstdio>

namespace {
constexpr int heartBeatMs = 5000;

void print(const char *what, const QByteArray &payload)
{
    const PadClient::Payload decoded = PadClient::decode(payload);
    std::printf("%s %d/%d %s\n", what, decoded.type, decoded.subtype,
        QJsonDocument(decoded.object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument("code", "the code under the pairing QR code, <number>-<port>");
    const QCommandLineOption wait("wait", "how long to try to log in (seconds)", "seconds", "120");
    parser.addOption(wait);
    const QCommandLineOption from("from", "the address to connect from", "address");
    parser.addOption(from);
    const QCommandLineOption pipelined("pipelined", "a stroke of that many points sent with the login", "points");
    parser.addOption(pipelined);
    const QCommandLineOption tooLarge("too-large", "a stroke of that many points before the stroke", "points");
    parser.addOption(tooLarge);
    const QCommandLineOption givesUp("gives-up", "a frame of 64 MiB begun, given up after that many bytes", "bytes");
    parser.addOption(givesUp);
    const QCommandLineOption head("head", "the length the given-up frame's head announces", "length",
        QString::number(64 * 1024 * 1024));
    parser.addOption(head);
    const QCommandLineOption again("again", "log in again at once when dropped");
    parser.addOption(again);
    parser.process(application);
    QString host;
    quint16 port = 0;
    if (parser.positionalArguments().size() != 1
        || !PadClient::parseCode(parser.positionalArguments().first(), host, port)) {
        std::fprintf(stderr, "tavipad: give the pairing code, <number>-<port>\n");
        return 2;
    }

    const qint64 waitMs = parser.value(wait).toLongLong() * 1000;
    const int pipelinedPoints = parser.value(pipelined).toInt();
    const auto logIn = [&](bool first) -> PadClient * {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < waitMs) {
            auto *pad = new PadClient(&application);
            pad->setLocalAddress(parser.value(from));
            const auto follow = [pipelinedPoints](PadClient &self) {
                return PadClient::frame(self.strokePayload(PadClient::strokeOfPoints(pipelinedPoints)));
            };
            if (pad->connectTo(host, port)
                && pad->login(3000,
                    first && pipelinedPoints > 0 ? std::function<QByteArray(PadClient &)>(follow) : nullptr)) {
                std::printf("logged in: user %s (%s), machine %s\n", qPrintable(pad->userId()),
                    qPrintable(pad->userName()), qPrintable(pad->machineId()));
                std::fflush(stdout);
                QObject::connect(pad, &PadClient::payloadReceived, pad,
                    [](const QByteArray &payload) { print("received", payload); });
                return pad;
            }
            std::printf("not logged in yet: open the pairing code on the class window\n");
            std::fflush(stdout);
            delete pad;
            QTest::qWait(2000);
        }
        std::fprintf(stderr, "tavipad: no login at %s:%u\n", qPrintable(host), port);
        return nullptr;
    };

    PadClient *pad = logIn(true);
    if (!pad)
        return 1;
    QObject::connect(pad, &PadClient::disconnected, &application, [&] {
        std::printf("dropped by the PC\n");
        std::fflush(stdout);
        if (!parser.isSet(again)) {
            QCoreApplication::exit(1);
            return;
        }
        PadClient *next = logIn(false);
        if (!next) {
            QCoreApplication::exit(1);
            return;
        }
        QObject::connect(next, &PadClient::disconnected, &application, [] {
            std::printf("dropped by the PC\n");
            std::fflush(stdout);
            QCoreApplication::exit(1);
        });
        next->turnPage("sandbox", 3);
        std::printf("turned to page 3\n");
        std::fflush(stdout);
        next->startHeartBeat(heartBeatMs);
    });
    pad->turnPage("sandbox", 2);
    if (parser.isSet(tooLarge)) {
        pad->drawStroke(PadClient::strokeOfPoints(parser.value(tooLarge).toInt()));
        std::printf("drew a stroke of %d points\n", parser.value(tooLarge).toInt());
    }
    pad->drawStroke({ { 100, 100 }, { 140, 120 }, { 180, 160 }, { 220, 170 } });
    std::printf("turned to page 2 and drew a stroke\n");
    if (parser.isSet(givesUp)) {
        QByteArray frameHead;
        const quint32 length = parser.value(head).toUInt();
        for (int shift = 24; shift >= 0; shift -= 8)
            frameHead.append(char((length >> shift) & 0xFF));
        pad->sendRaw(frameHead + QByteArray(parser.value(givesUp).toInt(), 'x'));
        std::printf("began a frame of %u bytes and gave it up after %d\n", length, parser.value(givesUp).toInt());
    }
    std::fflush(stdout);
    pad->startHeartBeat(heartBeatMs);
    return application.exec();
}
