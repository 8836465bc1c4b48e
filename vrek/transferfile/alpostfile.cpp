/*
 * Uploads one local file at a time to an HTTP server as a multipart/form-data POST, either in one
 * request (upload type 1) or as a series of Content-Range chunks (type 2). start checks the input
 * and sets the busy flag, post streams the file through an UploadBody framed by bodyHead and
 * bodyTail, and replyFinish parses the server's JSON answer. For chunked uploads postFileFinish
 * moves m_position on and posts the next range until the file is done or a pause was asked for.
 * Every outcome after the busy check goes through report, which clears the busy flag and emits the
 * result.
 */
#include "vrek/transferfile/alpostfile.h"

#include "vrek/transferfile/uploadbody.h"
#include "vrek/utils/replylimit.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QThread>
#include <QUrl>

namespace {
// Registering the enum lets PostFileStatus travel through queued signal connections, which the
// object needs once moveThread has put it on another thread.
[[maybe_unused]] const int s_statusTypeId = qRegisterMetaType<ALPostFile::PostFileStatus>("ALPostFile::PostFileStatus");

// Maps the server's status text to a result code; lookups match the whole string exactly and are
// case-sensitive.
const QHash<QString, ALPostFile::PostFileStatus> answerStatuses {
    { "No transmission of user information was obtained", ALPostFile::NoUserInfo },
    { "User information does not exist", ALPostFile::UserNotExist },
    { "Invalid upload type", ALPostFile::InvalidType },
    { "Upload failure", ALPostFile::UploadFailure },
    { "The upload file type is incorrect", ALPostFile::WrongFileType },
    { "Failed to transfer PDF file", ALPostFile::PdfTransferFailed },
    { "Converting SWF failed", ALPostFile::SwfFailed },
    { "file does not exist", ALPostFile::FileNotExist },
    { "Not a PDF file", ALPostFile::NotPdf },
    { "Turn picture failure", ALPostFile::PictureFailed },
    { "Turn PDF file timeout", ALPostFile::PdfTimeout },
    { "Insufficient space", ALPostFile::NoSpace },
};
} // namespace

// The same boundary goes into the Content-Type header and into bodyHead and bodyTail, so the three
// must always agree.
const QByteArray ALPostFile::boundary = "*****";

ALPostFile::ALPostFile(const QString &userId, QNetworkAccessManager *qnam, QObject *parent)
    : QObject(parent)
    , m_userId(userId)
    , m_qnam(qnam)
{ }

ALPostFile::~ALPostFile()
{
    if (m_reply) {
        // Disconnecting first keeps the finished signal that abort emits from reaching replyFinish
        // while this object is being destroyed; the body goes with the reply because it is the
        // reply's child.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void ALPostFile::setServerAddrBase(QString addr)
{
    m_serverAddr = addr;
}

void ALPostFile::moveThread(QThread *thread)
{
    qDebug() << "thread:" << thread;
    // Qt only allows moveToThread from the thread the object currently lives in.
    moveToThread(thread);
}

QByteArray ALPostFile::bodyHead(const QString &fileName)
{
    // Opens the single form part named file0; the empty line after the headers is where the file
    // bytes start.
    return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"file0\";filename=\"" + fileName.toUtf8()
        + "\"\r\n" + "\r\n";
}

QByteArray ALPostFile::bodyTail()
{
    return "\r\n--" + boundary + "--\r\n";
}

ALPostFile::PostFileStatus ALPostFile::statusOfAnswer(const QString &status)
{
    const auto found = answerStatuses.constFind(status);
    if (found != answerStatuses.constEnd())
        return found.value();
    qWarning() << "the status error! status:" << status;
    return UnknownStatus;
}

void ALPostFile::start(QString fileId, QString filePath, uint uploadType, qint64 position)
{
    qInfo() << "fp" << filePath << "postType:" << uploadType << "r " << position
            << "thread:" << QThread::currentThread();
    if (m_busy) {
        // m_fileId is left alone, so the running upload keeps its id and only the caller of this
        // refused start sees Busy.
        emit signalPostFileResult(fileId, Busy);
        return;
    }
    // Set before the checks below; each failing check goes through report, which clears it again.
    m_busy = true;
    m_filePath = filePath;
    m_fileId = fileId;
    if (filePath.isEmpty()) {
        report(PathEmpty);
        return;
    }
    if (m_serverAddr.isEmpty()) {
        report(AddressEmpty);
        return;
    }
    // With the default split a non-empty path always gives at least one part, so a path ending in
    // '/' is what yields an empty name and NameError.
    if (!setFileName() || m_fileName.isEmpty()) {
        report(NameError);
        return;
    }
    // QFileInfo reports size 0 for a missing file as well, so that case also ends as EmptyFile.
    m_fileSize = QFileInfo(filePath).size();
    qInfo() << "fileSize :" << m_fileSize;
    if (m_fileSize == 0) {
        report(EmptyFile);
        return;
    }
    m_position = position;
    m_uploadType = uploadType;
    if (uploadType == 1) {
        postFile();
    } else if (uploadType == 2) {
        m_chunkLength = qMin(chunkSize, m_fileSize - m_position);
        postFileRange();
    } else {
        qWarning() << "the postType unknown error! postType:" << uploadType;
        report(Unlisted);
    }
}

void ALPostFile::setIsPostFilePause(bool pause)
{
    // Only read in postFileFinish between chunks; the request in flight is not stopped, and
    // whole-file uploads ignore it.
    m_paused = pause;
}

void ALPostFile::getIsPostFileStart(bool &busy)
{
    busy = m_busy;
}

bool ALPostFile::setFileName()
{
    const QStringList parts = m_filePath.split('/');
    if (parts.isEmpty()) {
        qWarning() << "fileName is null";
        return false;
    }
    // For example "/tmp/a.pdf" gives "a.pdf".
    m_fileName = parts.last();
    return true;
}

void ALPostFile::postFile()
{
    post(0, m_fileSize, false);
}

void ALPostFile::postFileRange()
{
    // A nonzero m_position is the index of the last byte already sent, so the range starts one
    // byte later: after bytes 0-3 it holds 3 and the next range starts at 4.
    if (m_position != 0)
        m_position += 1;
    post(m_position, m_chunkLength, true);
}

bool ALPostFile::post(qint64 offset, qint64 length, bool ranged)
{
    if (!m_qnam) {
        qWarning() << "the qnam == NULL error!";
        report(NetworkError);
        return false;
    }
    auto *body = new UploadBody(m_filePath, offset, length, bodyHead(m_fileName), bodyTail());
    if (!body->open(QIODevice::ReadOnly)) {
        qWarning() << "file open error.";
        delete body;
        report(OpenError);
        return false;
    }
    m_requestAddr = m_serverAddr + "?userId=" + m_userId + "&uploadType=" + QString::number(m_uploadType)
        + "&clientWidth=" + QString::number(clientWidth) + "&fileId=" + m_fileId;
    QNetworkRequest request(QUrl(m_requestAddr, QUrl::TolerantMode));
    request.setRawHeader("Connection", "Keep-Alive");
    request.setRawHeader("Charset", "UTF-8");
    request.setRawHeader("Content-Type", "multipart/form-data;boundary=" + boundary);
    if (ranged) {
        // Inclusive range, e.g. offset 0 and length 4 of a 10-byte file gives "bytes 0-3/10".
        request.setRawHeader(
            "Content-Range", QString("bytes %1-%2/%3").arg(offset).arg(offset + length - 1).arg(m_fileSize).toLatin1());
    }
    // body->size() counts the multipart head and tail as well as the file bytes.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    // Bytes of multipart framing that uploadProgress must take out of the sent count.
    m_overhead = body->size() - body->fileBytes();
    m_reply = m_qnam->post(request, body);
    // The body must stay open until the reply is done; parenting it to the reply deletes it
    // together with the reply.
    body->setParent(m_reply);
    limitReplyBody(m_reply);
    connect(m_reply, &QNetworkReply::uploadProgress, this, &ALPostFile::uploadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &ALPostFile::replyFinish);
    return true;
}

void ALPostFile::uploadProgress(qint64 sent, qint64 total)
{
    // A (0,0) report carries no progress, and passing it on would set the shown progress back to
    // m_position.
    if (sent == 0 && total == 0)
        return;
    // With 150 bytes of framing, m_position 4096 and 1150 bytes sent, this reports 4096 - 150 +
    // 1150 = 5096.
    const qint64 uploaded = sent >= m_overhead ? m_position - m_overhead + sent : m_position;
    emit signalUploadProgress(m_fileId, uploaded, m_fileSize);
}

bool ALPostFile::readAnswer(const QByteArray &answer, QString &fileId, QString &fileName, QString &status)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject())
        return false;
    const QJsonValue result = document.object().value("result");
    // Accepts only {"result":[{...}]} with exactly one object in the array.
    if (!result.isArray() || result.toArray().size() != 1 || !result.toArray().first().isObject())
        return false;
    const QJsonObject entry = result.toArray().first().toObject();
    if (!entry.contains("fileId") || !entry.contains("fileName") || !entry.contains("status"))
        return false;
    // Read as text whatever their JSON type.
    fileId = entry.value("fileId").toVariant().toString();
    fileName = entry.value("fileName").toVariant().toString();
    status = entry.value("status").toVariant().toString();
    return true;
}

void ALPostFile::replyFinish()
{
    // Only the reply this object is waiting on is handled; a finished signal from any other sender
    // is ignored.
    if (!m_reply || sender() != m_reply) {
        qWarning() << "reply is nullptr";
        return;
    }
    // If replyBodyTooLarge flags the reply, its body is not read and the outcome is NetworkError.
    const bool tooLarge = replyBodyTooLarge(m_reply);
    const QByteArray answer = tooLarge ? QByteArray() : m_reply->readAll();
    const QNetworkReply::NetworkError error = m_reply->error();
    const QString errorString = m_reply->errorString();
    // The reply is released and busy cleared before reporting, so a slot that reacts to the result
    // can call start again at once.
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
    m_busy = false;

    // An answer with the server's status (code 499 is the server's own error page) is read; any other network
    // error is the result by itself.
    if (tooLarge || (error != QNetworkReply::NoError && error != QNetworkReply::UnknownServerError)) {
        if (m_uploadType == 1) {
            qWarning() << "ALPostFile::replyError errorType:" << error << "errorString:" << errorString;
            // Clears the manager's cached connection and authentication state, so the next
            // whole-file upload opens fresh connections.
            m_qnam->clearAccessCache();
        } else {
            qWarning() << "errorType:" << error << "errorCode:" << errorString;
        }
        report(NetworkError);
        return;
    }
    QString fileId;
    QString fileName;
    QString status;
    const bool read = readAnswer(answer, fileId, fileName, status);
    if (m_uploadType == 1) {
        if (!read) {
            if (error != QNetworkReply::NoError)
                qWarning() << "ALPostFile::replyError errorType:" << error << "errorString:" << errorString;
            // An answer that cannot be parsed counts as success when the transfer had no error.
            report(error == QNetworkReply::NoError ? Done : NetworkError);
            return;
        }
        if (fileId != m_fileId) {
            qWarning() << "the fi != fileId! fi:" << m_fileId << "fileId:" << fileId;
            report(BadAnswer);
            return;
        }
        report(status == QLatin1String("success") ? Done : statusOfAnswer(status));
        return;
    }
    if (!read) {
        qWarning() << "ba:" << answer;
        report(BadAnswer);
        return;
    }
    postFileFinish(fileId, fileName, status);
}

void ALPostFile::postFileFinish(const QString &fileId, const QString &fileName, const QString &status)
{
    if (fileId != m_fileId) {
        qWarning() << "the fi != fileId! fi:" << m_fileId << "fileId:" << fileId << "fileName:" << fileName;
        report(BadAnswer);
        return;
    }
    if (status != QLatin1String("success")) {
        report(statusOfAnswer(status));
        return;
    }
    const qint64 start = m_position;
    emit signalPostRangeFinish(m_fileId, start + m_chunkLength, m_fileSize);
    // Leaves m_position on the last byte index sent: a 4-byte chunk from 0 emits 4 above and
    // leaves 3 here.
    m_position = start + m_chunkLength - 1;
    if (m_position >= m_fileSize) {
        report(Done);
    } else if (m_paused) {
        report(Paused);
    } else {
        m_chunkLength = qMin(chunkSize, m_fileSize - m_position);
        // replyFinish cleared the flag; it is set again so that start refuses new work while the
        // next chunk is in flight.
        m_busy = true;
        postFileRange();
    }
}

void ALPostFile::report(PostFileStatus status)
{
    // Cleared before the signal is emitted, so a directly connected slot can start the next upload
    // right away.
    m_busy = false;
    emit signalPostFileResult(m_fileId, status);
}
