#ifndef SINKRIG_H
#define SINKRIG_H

#include "tests/media/steadystream.h"
#include "tests/support/ffplayplayer.h"
#include "tests/support/pulseaudioserver.h"
#include "tests/support/pulsemonitorcapture.h"
#include "tests/support/rtmpserver.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

// A row's own sound server with our output's sink (and ffplay's beside it, when asked), each listened to through its
// monitor, nginx and the row's publisher, in this process (one per process: SDL plays through the server, with what
// the output asks of it). ffplay plays the same stream into its own sink of the same server, so that each is heard
// apart on the same machine at the same moment.
struct SinkRig
{
    static constexpr char peerSinkName[] = "ffplay_speaker";

    PulseAudioServer::Options options;
    std::unique_ptr<PulseAudioServer> sound;
    std::unique_ptr<PulseMonitorCapture> monitor;
    std::unique_ptr<PulseMonitorCapture> peerMonitor;
    RtmpServer server;
    std::unique_ptr<SteadyStreamRig> rig;
    std::unique_ptr<FfplayPlayer> peer;

    // Empty once all of it runs, else why not. The monitors tell beeps apart that are half a period apart or more.
    QString start(const SteadyStream &stream, double beepSeconds, bool withPeer = false);
    // ffplay on the row's stream, into its sink: empty once it runs, else why not.
    QString startPeer();
    // Empty once ffplay's first beep is heard at its sink (it may start seconds after ours: its start is no silence
    // of its own), else why not.
    QString peerHeard(int timeoutMs = 40000);
    // What each sink played in [from, to): its 10 ms blocks, the silent ones, their runs and the beeps heard;
    // ffplay's as "peer..." when it plays.
    QJsonObject heard(int64_t from, int64_t to) const;
};

// Runs the event loop until the condition holds; false when it did not within timeoutMs.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs);

#endif // SINKRIG_H
