/*
 * Installs a crash handler as soon as the manager is built, and uploads over HTTP any reports that
 * earlier runs left behind. `install` lists the waiting reports first, then registers the report
 * folder, the log file and `CrashCallback`. Only if reports were waiting does it start a
 * `CrashReportUploader`. The uploader works through its queue one report at a time: `sendNext`
 * posts one report as a multipart form, and `onReplyFinished` deletes the folder on success before
 * calling `sendNext` again, until `finished(sent, failed)` is emitted. A folder counts as a report
 * only once it holds a file named "complete". `s_criticalLine` is the one buffer the callback
 * writes into.
 */
#include "vrek/crashrptmanager.h"

#include "platform/crashreport/crashhandler.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/replylimit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstring>

namespace {
// Built once at installation: the callback must not format text inside the signal handler.
char s_criticalLine[160];
} // namespace

// Installation reads the application's name and version, so both must be set before the manager is
// built for the reports to carry them.
CrashRptManager::CrashRptManager()
{
    qInfo() << "";
    install();
}

CrashRptManager::~CrashRptManager()
{
    qInfo() << "";
    // `m_uploader` stays null when nothing was waiting; deleting null does nothing.
    delete m_uploader;
}

QString CrashRptManager::uploadUrl()
{
    // The two-string form of `arg` fills %1 and %2 in one pass, so a host text holding "%2" is not
    // substituted a second time.
    return QString("http://%1:%2/crashfix/index.php/crashReport/uploadExternal").arg(g_crashHost, g_crashPort);
}

QString CrashRptManager::reportRoot()
{
    // This depends on the working directory at the time of the call. `install` computes it once
    // and hands that same path to both the handler and the uploader.
    return QDir::currentPath() + "/crashreports";
}

void CrashRptManager::install()
{
    const QString url = uploadUrl();
    qDebug() << QCoreApplication::applicationName() << QCoreApplication::applicationVersion();

    CrashHandler::Settings settings;
    settings.reportRoot = reportRoot();
    settings.appName = QCoreApplication::applicationName();
    settings.appVersion = QCoreApplication::applicationVersion();
    settings.logFile = g_logFileName;
    // The reports of earlier runs are listed before this run can add its own.
    const QStringList pending = CrashReportUploader::pendingReports(settings.reportRoot);

    // A failed step is only logged. The remaining steps, and the upload of old reports, still run.
    if (!CrashHandler::install(settings))
        qWarning() << "crashRptInitial crInstall nInstResult != 0 error: " << CrashHandler::lastError();
    if (!CrashHandler::addFile(g_logFileName))
        qWarning() << "crashRptInitial crAddFile2 nInstResult != 0 error: " << CrashHandler::lastError();
    // No screenshot: a picture of the screen cannot be taken safely from inside a crashing process here.
    if (!CrashHandler::setCallback(CrashCallback))
        qWarning() << CrashHandler::lastError();

    // This list only decides whether an uploader is needed; `start` lists the folder again when it
    // runs.
    if (!pending.isEmpty()) {
        m_uploader = new CrashReportUploader(settings.reportRoot, url);
        m_uploader->start();
    }
}

int CrashCallback(int signalNumber)
{
    // The log's own handler takes a mutex the crashed thread may hold: write the line directly instead.
    char number[16];
    // The signal number is turned into decimal by hand, writing digits from the end of the buffer
    // backwards. For signal 11, '1' goes to index 14 and then '1' to index 13, and `number + 13`
    // reads "11". The position guard keeps the loop inside the buffer.
    int position = sizeof(number) - 1;
    number[position] = '\0';
    unsigned int value = unsigned(signalNumber);
    do {
        number[--position] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && position > 0);
    // The buffer is emptied before each call. Both `strncat` bounds keep the text at no more than
    // 159 characters plus its terminator.
    s_criticalLine[0] = '\0';
    std::strncat(s_criticalLine, "CRITICAL: - CrashCallback exeType: ", sizeof(s_criticalLine) - 1);
    std::strncat(s_criticalLine, number + position, sizeof(s_criticalLine) - std::strlen(s_criticalLine) - 1);
    CrashHandler::writeLogLine(s_criticalLine);

    bool ok = CrashHandler::addProperty("userId", g_userId);
    // Each `addProperty` call sits left of `&& ok`, so a property is still added after an earlier
    // one failed.
    ok = CrashHandler::addProperty("userName", g_userName) && ok;
    ok = CrashHandler::addProperty("classId", g_classId) && ok;
    ok = CrashHandler::addProperty("className", g_lessonName) && ok;
    if (!ok)
        CrashHandler::writeLogLine("WARNING: - CrashCallback CrashCallback crAddProperty nInstResult != 0 error: ");
    return 1;
}

// Only stores the folder and the URL; nothing touches the network until `start`.
CrashReportUploader::CrashReportUploader(const QString &root, const QString &url, QObject *parent)
    : QObject(parent)
    , m_root(root)
    , m_url(url)
{ }

QStringList CrashReportUploader::pendingReports(const QString &root)
{
    QDir dir(root);
    QStringList reports;
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &folder : folders) {
        // Folders without the marker are left alone while they are younger than 3600 seconds by
        // modification time. Older ones are deleted.
        if (QFile::exists(dir.filePath(folder + "/complete")))
            reports.append(dir.filePath(folder));
        else if (QFileInfo(dir.filePath(folder)).lastModified().secsTo(QDateTime::currentDateTime()) > 3600)
            QDir(dir.filePath(folder)).removeRecursively(); // a report cut short long ago
    }
    // A machine that crashes at every start must not fill its disk with reports.
    while (reports.size() > maxPending)
        QDir(reports.takeFirst()).removeRecursively();
    return reports;
}

void CrashReportUploader::start()
{
    // The network manager is parented to the uploader and made only once, so a second `start`
    // reuses it. The sent and failed counts are not reset.
    m_queue = pendingReports(m_root);
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    sendNext();
}

void CrashReportUploader::sendNext()
{
    // With an empty queue, `finished` is emitted at once with the counts so far.
    if (m_queue.isEmpty()) {
        emit finished(m_sent, m_failed);
        return;
    }
    const QString folder = m_queue.takeFirst();
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto addField = [multiPart](const QByteArray &name, const QByteArray &value) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + "\"");
        part.setBody(value);
        multiPart->append(part);
    };
    addField("appname", QCoreApplication::applicationName().toUtf8());
    addField("appversion", QCoreApplication::applicationVersion().toUtf8());
    // The report's folder name is sent as its identifier.
    addField("crashguid", QFileInfo(folder).fileName().toUtf8());
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        // The marker file is not sent. A file that cannot be opened is skipped, so a report can go
        // out with fewer files.
        if (file.fileName() == "complete")
            continue;
        QFile source(file.absoluteFilePath());
        if (!source.open(QIODevice::ReadOnly))
            continue;
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
            "form-data; name=\"crashrpt\"; filename=\"" + file.fileName().toUtf8() + "\"");
        part.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        // Each file is read whole into memory.
        part.setBody(source.readAll());
        multiPart->append(part);
    }
    QNetworkRequest request { QUrl(m_url) };
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_network->post(request, multiPart);
    // The multipart must outlive the request. Parenting it to the reply frees it when the reply is
    // deleted.
    multiPart->setParent(reply);
    limitReplyBody(reply);
    // The folder is captured by value so the handler knows which report to delete. The next post
    // starts only from that handler, so only one request is ever in flight.
    connect(reply, &QNetworkReply::finished, this, [this, reply, folder] { onReplyFinished(reply, folder); });
}

void CrashReportUploader::onReplyFinished(QNetworkReply *reply, const QString &folder)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a reply with no error and status exactly 200 counts as sent. Any other answer keeps the
    // folder for a later run, and the queue moves on without retrying it.
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        QDir(folder).removeRecursively();
        ++m_sent;
    } else {
        qWarning() << "the crash report was not sent:" << folder << reply->errorString();
        ++m_failed;
    }
    // `deleteLater` is used because this runs inside the reply's own `finished` signal.
    reply->deleteLater();
    sendNext();
}
