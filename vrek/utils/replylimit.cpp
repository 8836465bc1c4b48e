#include "vrek/utils/replylimit.h"

#include <QDebug>
#include <QNetworkReply>

namespace {
const char tooLargeProperty[] = "vrekReplyTooLarge";

void markTooLarge(QNetworkReply *reply, qint64 bytes, qint64 maxBytes)
{
    if (replyBodyTooLarge(reply))
        return;
    qWarning() << "the reply's body is too large, url:" << reply->url().toString(QUrl::RemoveQuery) << "bytes:" << bytes
               << "limit:" << maxBytes;
    reply->setProperty(tooLargeProperty, true);
    // A reply whose transfer has ended cannot be aborted: it finishes once what it holds has been read, so that is
    // thrown away, as is whatever comes after.
    reply->abort();
    reply->skip(reply->bytesAvailable());
}
} // namespace

void limitReplyBody(QNetworkReply *reply, qint64 maxBytes)
{
    if (!reply)
        return;
    // Reading from the network stops while about this much waits unread, so however fast a server sends, no more
    // is held; the verdict comes before that, past maxBytes (reading may stop a chunk short of the buffer's size).
    reply->setReadBufferSize(2 * maxBytes);
    // Made before the caller's own connection: a body that came whole is judged before the caller reads it.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, maxBytes] {
        if (reply->bytesAvailable() > maxBytes)
            markTooLarge(reply, reply->bytesAvailable(), maxBytes);
    });
    // A declared length says it before a byte of the body has come.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        bool known = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > maxBytes)
            markTooLarge(reply, declared, maxBytes);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            markTooLarge(reply, received, maxBytes);
    });
    // While reading is held back, only readyRead tells of what came.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxBytes] {
        if (replyBodyTooLarge(reply))
            reply->skip(reply->bytesAvailable());
        else if (reply->bytesAvailable() > maxBytes)
            markTooLarge(reply, reply->bytesAvailable(), maxBytes);
    });
}

bool replyBodyTooLarge(const QNetworkReply *reply)
{
    return reply && reply->property(tooLargeProperty).toBool();
}
