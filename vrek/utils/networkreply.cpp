/*
 * Wraps one QNetworkReply so its owner gets a single signalFinish with an error code, the request
 * name and the body, after which the wrapper deletes itself. A non-zero timeLimit arms a
 * single-shot timer that aborts a reply still running and reports it as TimeoutError. Destroying
 * the wrapper aborts a running reply and deletes it later.
 */
#include "vrek/utils/networkreply.h"

#include "vrek/utils/replylimit.h"

#include <QDebug>
#include <QTimer>

NetWorkReply::NetWorkReply(QNetworkReply *reply, const QString &requsetName, int timeLimit, QObject *parent)
    : QObject(parent)
    , m_requestName(requsetName)
    , m_reply(reply)
{
    // Installed before the finished connection below, so the limit's own finished handler runs
    // first and marks an oversized body before slotFinished checks it.
    limitReplyBody(m_reply);
    connect(m_reply, &QNetworkReply::finished, this, &NetWorkReply::slotFinished);
    if (timeLimit != 0)
        QTimer::singleShot(timeLimit, this, &NetWorkReply::slotTimeout);
}

NetWorkReply::~NetWorkReply()
{
    m_reply->disconnect(this);
    if (m_reply->isRunning())
        m_reply->abort();
    m_reply->deleteLater();
}

void NetWorkReply::slotTimeout()
{
    qDebug() << "requestName:" << m_requestName << "isRunning:" << m_reply->isRunning();
    if (m_reply->isRunning()) {
        m_timedOut = true;
        m_reply->abort();
    }
}

void NetWorkReply::slotFinished()
{
    m_reply->disconnect(this);
    QNetworkReply::NetworkError error = m_reply->error();
    if (m_timedOut)
        error = QNetworkReply::TimeoutError;
    else if (replyBodyTooLarge(m_reply))
        error = QNetworkReply::UnknownContentError; // the server answered: asking again brings the same
    const QByteArray body = error == QNetworkReply::NoError ? m_reply->readAll() : QByteArray();
    emit signalFinish(error, m_requestName, body);
    deleteLater();
}
