/*
 * Loads the WebRTC library by name at run time through QLibrary and forwards calls to six of its
 * entry points. onRtcInit loads the library, resolves each entry point into an atomic function
 * pointer, calls rtc_init and registers onRtcLog for the library's log lines. Each forwarding
 * method reads its pointer once and logs instead of calling when the pointer is null. unload
 * clears every pointer before it unloads the library.
 */
#include "vrek/utils/webrtcsdkinterface.h"

#include <QDebug>
#include <QFileInfo>
#include <QLibrary>

#include <atomic>

namespace {
typedef void (*InitFunc)();
typedef void (*ReleaseFunc)();
typedef void (*StartPushFunc)(
    const char *, void *, WebrtcSdkInterface::EventCallBackType, void *, WebrtcSdkInterface::StreamCallBackType);
typedef void (*StopPushFunc)(const char *);
typedef void (*RegisterLogFunc)(WebrtcSdkInterface::LogCallBackType);
typedef void (*EventFunc)(const char *, int);

// Used only when onRtcInit makes the QLibrary, or by libraryFileName while nothing is loaded;
// renaming has no effect on a library object that already exists.
QString s_libraryName = QStringLiteral("rtc_sdk");
QLibrary *s_library = nullptr;
// Set on the GUI thread at start-up, read by the engine's thread afterwards.
std::atomic<InitFunc> s_init { nullptr };
std::atomic<ReleaseFunc> s_release { nullptr };
std::atomic<StartPushFunc> s_startPush { nullptr };
std::atomic<StopPushFunc> s_stopPush { nullptr };
std::atomic<RegisterLogFunc> s_registerLog { nullptr };
std::atomic<EventFunc> s_event { nullptr };

// Gives null for a symbol the library lacks; call it only after a load has succeeded, since
// s_library is dereferenced.
template<typename Function>
Function resolve(const char *name)
{
    return reinterpret_cast<Function>(s_library->resolve(name));
}
} // namespace

void WebrtcSdkInterface::setLibraryName(const QString &name)
{
    s_libraryName = name;
}

bool WebrtcSdkInterface::isLoaded()
{
    return s_library && s_library->isLoaded();
}

QString WebrtcSdkInterface::libraryFileName()
{
    if (s_library && s_library->isLoaded())
        return QFileInfo(s_library->fileName()).fileName();
    // Directories are dropped: "/opt/x/rtc_sdk" gives "librtc_sdk.so", while a name with a dot,
    // such as "rtc.so", is returned as it is.
    const QFileInfo name(s_libraryName);
    // A bare name is looked for as the system's loader names its libraries.
    if (name.fileName().contains(QLatin1Char('.')))
        return name.fileName();
    return QStringLiteral("lib%1.so").arg(name.fileName());
}

void WebrtcSdkInterface::unload()
{
    // The pointers are cleared first, so a forwarding call made after this point finds null and
    // logs rather than calling into unloaded code.
    s_init = nullptr;
    s_release = nullptr;
    s_startPush = nullptr;
    s_stopPush = nullptr;
    s_registerLog = nullptr;
    s_event = nullptr;
    if (s_library) {
        s_library->unload();
        delete s_library;
        s_library = nullptr;
    }
}

void WebrtcSdkInterface::onRtcInit()
{
    if (!s_library)
        s_library = new QLibrary(s_libraryName);
    // A second call reuses the loaded library, resolves the symbols again and calls rtc_init
    // again.
    if (!s_library->isLoaded() && !s_library->load()) {
        qDebug() << "hWebrtcModule==NULL" << s_library->errorString();
        return;
    }
    s_init = resolve<InitFunc>("rtc_init");
    s_release = resolve<ReleaseFunc>("rtc_release");
    s_startPush = resolve<StartPushFunc>("rtc_startPushStream");
    s_stopPush = resolve<StopPushFunc>("rtc_stopPushStream");
    s_registerLog = resolve<RegisterLogFunc>("rtc_registerLogCB");
    s_event = resolve<EventFunc>("rtc_event");
    // The log callback is registered only after rtc_init has run; without rtc_init the other
    // pointers stay set.
    if (InitFunc init = s_init.load()) {
        init();
        if (RegisterLogFunc registerLog = s_registerLog.load())
            registerLog(&WebrtcSdkInterface::onRtcLog);
    } else {
        qWarning() << "!funcInit";
    }
}

void WebrtcSdkInterface::onRtcLog(const char *text, int type)
{
    const QString line = QString::fromLocal8Bit(text ? text : "");
    // Type 0 goes to debug, 1 to warning, and any other value to critical; a null text becomes an
    // empty line.
    if (type == 0)
        qDebug().noquote() << line;
    else if (type == 1)
        qWarning().noquote() << line;
    else
        qCritical().noquote() << line;
}

bool WebrtcSdkInterface::onRtcStartPushStream(
    const char *params, void *eventUser, EventCallBackType onEvent, void *frameUser, StreamCallBackType onFrame)
{
    // Loaded once into a local, so the check and the call use the same pointer even if unload
    // clears it in between.
    StartPushFunc startPush = s_startPush.load();
    if (!startPush) {
        qWarning() << "!funcStartPush";
        return false;
    }
    startPush(params, eventUser, onEvent, frameUser, onFrame);
    return true;
}

bool WebrtcSdkInterface::onRtcStopPushStream(const char *params)
{
    StopPushFunc stopPush = s_stopPush.load();
    if (!stopPush) {
        qWarning() << "!funcStop";
        return false;
    }
    stopPush(params);
    return true;
}

void WebrtcSdkInterface::onRtcRelease()
{
    ReleaseFunc release = s_release.load();
    if (!release) {
        qWarning() << "!funcRelease";
        return;
    }
    release();
}

void WebrtcSdkInterface::onRtcEvent(QString &text, int value)
{
    qDebug() << "Kick" << text;
    EventFunc event = s_event.load();
    if (!event) {
        qWarning() << "!funcEvent";
        return;
    }
    // The converted bytes are a temporary that lives only until this call returns.
    event(text.toLocal8Bit().constData(), value);
}
