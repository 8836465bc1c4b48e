#ifndef STARTUP_H
#define STARTUP_H

#include "vrek/networktimes/cnetwork.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>

#include <atomic>
#include <memory>

class QtSingleApplication;
class ZephApplication;

// The steps of the client's start-up that can be named and tested on their own.
namespace Startup {
// The interface scale for a screen's logical dots per inch.
double scaleForDpi(double dpi);
// The scale of the first screen, 1.0 without a screen.
double getScale();
// True when the two clocks differ by more than the limit; a missing network time is no difference.
bool clockOutOfStep(const QDateTime &network, const QDateTime &local, qint64 limitSeconds = 1800);
// Sets the student's side (user type 1), or the lecturer's (0) under TAVI_TEST_USER_TYPE=0, and draws the
// run's machine id.
void globalValueInitial();
int testUserType();
void metaTypeInitial();
// Whether the arguments only ask for the help or version text (answered without a display).
bool onlyHelpOrVersion(int argc, char *argv[]);
// With TAVI_TEST_ACCEPT_MESSAGE_BOXES set, every modal message box is written to standard error and accepted,
// so a test can run the program unattended.
void acceptMessageBoxesForTests();
// Installs the client's own texts (":/otherres/widgets.qm") and Qt's Chinese texts (":/otherres/qt_zh_CN.qm")
// for the application's lifetime; a catalogue that does not load is left out.
void installTranslations(QCoreApplication &application);
// Every window is drawn by the raster engine: on X11, Qt's OpenGL layer is not loaded for it (on a desktop that
// is the GPU driver, up to a few hundred milliseconds before the first window). QT_XCB_GL_INTEGRATION given in
// the environment wins.
void rasterWindowsOnly();
// A widget given a window of its own (a video surface, a box realised early) leaves its siblings drawn in their
// parent's window: Qt would otherwise give each of them a native window too, and a native child window shown
// while a modal window is up keeps refusing every click after that window has gone.
void nativeWindowsAlone();
// Raises the soft limit of open descriptors to the hard one, as servers and browsers do: the client's doors (the
// pad link, the single-instance channel) take connections from outside, and the usual 1024 would let a flood at
// one of them starve the others and the lesson itself. The limits before and after, or nothing when it stays.
struct DescriptorLimit
{
    quint64 before = 0;
    quint64 after = 0;
};
DescriptorLimit raiseDescriptorLimit();
// How long a later start waits for the running client to take its word.
constexpr int anotherStartAnswerMs = 3000;
// A later start: the running client is told, and shows the student its notice over its own windows; when it does
// not answer in time, this process shows the notice itself, above other windows.
void tellRunningClient(QtSingleApplication &application, int answerMs = anotherStartAnswerMs);
// The running client: a later start's word shows the notice over the window in front.
void answerLaterStarts(QtSingleApplication &application, ZephApplication &controller);
} // namespace Startup

// Asks for network time off the GUI thread (it can take half a minute on a network that drops NTP) and
// reports the answer on the thread that started it. Going, it stops the asking at once: a program that quits
// must not wait for time servers.
class NetworkTimeCheck : public QObject
{
    Q_OBJECT
public:
    explicit NetworkTimeCheck(const CNetwork &network = g_cNetwork, QObject *parent = nullptr);
    ~NetworkTimeCheck() override;
    void start();
    void stop();

signals:
    // The network time (null when no server answered) and the local time of the answer.
    void finished(const QDateTime &network, const QDateTime &local);

private:
    CNetwork m_network;
    std::shared_ptr<std::atomic<bool>> m_stop;
};

#endif // STARTUP_H
