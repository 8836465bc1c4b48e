/*
 * Start-up helpers that main calls around building the application, plus a background network
 * clock check. Most are one-shot settings: the display scale from the first screen's dpi, global
 * run values, meta-type registration, environment and attribute settings applied before the
 * application object exists, translations, and a test hook that accepts message boxes.
 * tellRunningClient and answerLaterStarts are the two ends of the single-instance exchange.
 * NetworkTimeCheck runs CNetwork::verifyTime on a pool thread and hands its answer back to the GUI
 * thread through a shared stop flag and a guarded queued call.
 */
#include "main/startup.h"

#include "platform/singleapplication/qtsingleapplication.h"
#include "platform/sockets/filedescriptors.h"
#include "vrek/logfilemanager.h"
#include "vrek/media/pull/pullaudiostream.h"
#include "vrek/media/pull/pullstreamengine.h"
#include "vrek/media/pull/pullvideostream.h"
#include "vrek/media/push/pushaudiostream.h"
#include "vrek/media/push/pushstreamengine.h"
#include "vrek/media/push/pushvideostream.h"
#include "vrek/networktimes/cnetwork.h"
#include "vrek/profession/anotherstartnotice.h"
#include "vrek/profession/zephapplication.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/httpengine.h"
#include "vrek/utils/stringutil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <cstdio>


namespace {
constexpr unsigned int machineIdLength = 10;
} // namespace

// Maps dpi to a step of 1.0, 1.25, 1.5, 1.75 or 2.0: 100 dpi (ratio 1.042) gives 1.0, 120 dpi
// (1.25) gives 1.25, 144 dpi (1.5) gives 1.5 and 192 dpi gives 2.0.
double Startup::scaleForDpi(double dpi)
{
    // Rounded so that a ratio of exactly 1.1 (105.6 dpi) is not taken for 1.0999999.
    const double ratio = std::round(dpi / 96.0 * 1e6) / 1e6;
    if (ratio < 1.1)
        return 1.0;
    if (ratio < 1.4)
        return 1.25;
    if (ratio < 1.6)
        return 1.5;
    if (ratio < 1.8)
        return 1.75;
    return 2.0;
}

double Startup::getScale()
{
    // Only the first screen counts, whatever screen the window later opens on.
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return 1.0;
    return scaleForDpi(screens.first()->logicalDotsPerInch());
}

bool Startup::clockOutOfStep(const QDateTime &network, const QDateTime &local, qint64 limitSeconds)
{
    if (!network.isValid())
        return false;
    // Out of step only when the gap is strictly over the limit in either direction: with a 300 s
    // limit, a network time 300 s ahead passes and 301 s ahead fails.
    return local.addSecs(limitSeconds) < network || network < local.addSecs(-limitSeconds);
}

void Startup::globalValueInitial()
{
    g_userType = testUserType();
    // The machine id a pad learns when it pairs; new for every run.
    g_runId = StringUtil::randomString(machineIdLength, QString::fromLatin1(GlobalDefault::idAlphabet));
    QCoreApplication::setApplicationName("TaviStudent");
    QCoreApplication::setApplicationVersion("2.1.0");
    g_logFileName = LogFileManager::fileNameFor(QDateTime::currentDateTime());
}

int Startup::testUserType()
{
    // Every release runs on the student's side; the sandbox's lecturer account needs the lecturer's side.
    if (qEnvironmentVariable("TAVI_TEST_USER_TYPE") == QLatin1String("0"))
        return 0;
    return 1;
}

void Startup::metaTypeInitial()
{
    // Registered so these types can travel as arguments of queued signal connections between
    // threads.
    qRegisterMetaType<HttpEngine::RequestStatus>("HttpEngine::RequestStatus");
    qRegisterMetaType<PushAudioStream::AudioInitialType>("PushAudioStream::AudioInitialType");
    qRegisterMetaType<PushVideoStream::VideoInitialType>("PushVideoStream::VideoInitialType");
    qRegisterMetaType<PushAudioStream::AudioEncodeType>("PushAudioStream::AudioEncodeType");
    qRegisterMetaType<PushVideoStream::VideoEncodeType>("PushVideoStream::VideoEncodeType");
    qRegisterMetaType<PushStreamEngine::PushStreamType>("PushStreamEngine::PushStreamType");
    qRegisterMetaType<PullStreamEngine::PullStreamType>("PullStreamEngine::PullStreamType");
    qRegisterMetaType<PullAudioStream::AudioInitialType>("PullAudioStream::AudioInitialType");
    qRegisterMetaType<PullVideoStream::VideoInitialType>("PullVideoStream::VideoInitialType");
    qRegisterMetaType<PullAudioStream::AudioDecodeType>("PullAudioStream::AudioDecodeType");
    qRegisterMetaType<PullVideoStream::VideoDecodeType>("PullVideoStream::VideoDecodeType");
    qRegisterMetaType<qintptr>("qintptr");
}

bool Startup::onlyHelpOrVersion(int argc, char *argv[])
{
    // Checked on raw argv before any application object exists; an argument must match a spelling
    // exactly, so "--Help" or "--help=x" does not count.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-h" || argument == "--help" || argument == "-help" || argument == "-?" || argument == "-v"
            || argument == "--version" || argument == "-version")
            return true;
    }
    return false;
}

void Startup::acceptMessageBoxesForTests()
{
    if (qEnvironmentVariableIsEmpty("TAVI_TEST_ACCEPT_MESSAGE_BOXES"))
        return;
    // Parented to the application, so it polls every 50 ms for the application's lifetime; each
    // modal message box found is printed to stderr and accepted, so tests never block on one.
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "message box: %s\n", box->text().toUtf8().constData());
            std::fflush(stderr);
            box->accept();
        }
    });
    timer->start(50);
}

void Startup::installTranslations(QCoreApplication &application)
{
    // Translators installed later are searched first, so Qt's own catalogue is consulted before
    // the widgets one; a catalogue that fails to load is deleted rather than installed.
    for (const char *catalogue : { ":/otherres/widgets.qm", ":/otherres/qt_zh_CN.qm" }) {
        auto *translator = new QTranslator(&application);
        if (translator->load(QLatin1String(catalogue)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

Startup::DescriptorLimit Startup::raiseDescriptorLimit()
{
    const FileDescriptors::Raised raised = FileDescriptors::raiseLimit();
    return { raised.before, raised.after };
}

void Startup::tellRunningClient(QtSingleApplication &application, int answerMs)
{
    // True means the running client took the notice and shows it; on timeout or no answer, this
    // start shows the notice itself, kept on top.
    if (application.sendMessage(AnotherStartNotice::message(), answerMs))
        return;
    qWarning() << "the running client does not answer: the notice is shown by this start";
    QMessageBox box(QMessageBox::Information, AnotherStartNotice::title(), AnotherStartNotice::text(), QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void Startup::answerLaterStarts(QtSingleApplication &application, ZephApplication &controller)
{
    QObject::connect(
        &application, &QtSingleApplication::messageReceived, &controller, [&controller](const QString &message) {
            if (message == AnotherStartNotice::message())
                controller.slotAnotherStartIn();
            else
                qWarning() << "an unknown word from a later start:" << message.left(64);
        });
}

void Startup::rasterWindowsOnly()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void Startup::nativeWindowsAlone()
{
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
}

NetworkTimeCheck::NetworkTimeCheck(const CNetwork &network, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_stop(std::make_shared<std::atomic<bool>>(false))
{ }

NetworkTimeCheck::~NetworkTimeCheck()
{
    stop();
}

void NetworkTimeCheck::stop()
{
    m_stop->store(true);
}

void NetworkTimeCheck::start()
{
    QPointer<NetworkTimeCheck> self(this);
    // The network object and stop flag are copied into the task, so the pool thread never touches
    // this object's members.
    CNetwork network = m_network;
    const std::shared_ptr<std::atomic<bool>> stop = m_stop;
    QtConcurrent::run([self, network, stop]() mutable {
        const QDateTime answer = network.verifyTime(stop.get());
        const QDateTime local = QDateTime::currentDateTime();
        // Once stopped, even a finished answer is dropped.
        if (stop->load())
            return;
        // The check may have been destroyed meanwhile: only the GUI thread looks at it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, answer, local] {
            if (self)
                emit self->finished(answer, local);
        });
    });
}
