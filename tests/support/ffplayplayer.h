#ifndef FFPLAYPLAYER_H
#define FFPLAYPLAYER_H

#include <QString>
#include <QTemporaryDir>

class ChildProcess;
class PulseAudioServer;

// ffplay beside our output, the player a stream's sound is judged against: it plays an address live (-fflags
// nobuffer -flags low_delay -framedrop) into a sink of its own on a test's sound server, so that each is heard
// apart, its pictures drawn offscreen (decoded and timed as on a screen, shown nowhere). Stopped by its process id
// when the object goes.
class FfplayPlayer
{
public:
    FfplayPlayer(const PulseAudioServer &server, const QString &sinkName);
    ~FfplayPlayer();

    // False when ffplay is missing or did not start; errorOutput() then says why.
    bool start(const QString &url);
    void stop();
    bool isRunning() const;
    QString errorOutput() const;

    FfplayPlayer(const FfplayPlayer &) = delete;
    FfplayPlayer &operator=(const FfplayPlayer &) = delete;

private:
    const QString m_serverAddress;
    const QString m_sinkName;
    QTemporaryDir m_dir;
    ChildProcess *m_process;
    QString m_error;
};

#endif // FFPLAYPLAYER_H
