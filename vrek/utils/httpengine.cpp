/*
 * Runs one form-encoded HTTP request and reports its outcome once. start sends a GET with the
 * parameters in the query, or a POST with them as the body. replyFinish follows 302 answers with
 * plain GETs up to maxRedirects. Any answer that is not 200, reports an error, or has a body that
 * replyBodyTooLarge flags ends as Error. finish emits signalRequestResult once and drops the
 * current reply.
 */
#include "vrek/utils/httpengine.h"

#include "vrek/utils/replylimit.h"

#include <QDebug>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {
// The registration runs at static initialisation, so RequestStatus can travel through queued
// connections. Q_UNUSED in the constructor refers to this value.
const int registered = qRegisterMetaType<HttpEngine::RequestStatus>("HttpEngine::RequestStatus");
}

HttpEngine::HttpEngine(const QString &requestId, const QString &url, const QHash<QString, QString> &params,
    int requestType, QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent)
    , m_requestId(requestId)
    , m_url(url)
    , m_requestParams(params)
    , m_requestType(requestType)
    , m_manager(manager)
{
    Q_UNUSED(registered)
}

HttpEngine::~HttpEngine()
{
    dropReply();
}

// Percent-encodes each key and value and joins the pairs with '&': {"a b": "1"} gives "a%20b=1".
// The pair order follows QHash iteration. An empty hash gives an empty form.
QByteArray HttpEngine::encodeForm(const QHash<QString, QString> &params)
{
    QByteArray form;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (!form.isEmpty())
            form += '&';
        form += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    return form;
}

void HttpEngine::start()
{
    qDebug() << "url:" << m_url;
    // A second start while a reply is pending, or after the result, does nothing.
    if (m_reply || m_finished)
        return;
    if (!m_manager) {
        qWarning() << "no network manager, url:" << m_url;
        // Without a manager, the Error result is emitted from inside start itself.
        finish(Error, QString());
        return;
    }
    const QByteArray form = encodeForm(m_requestParams);
    // Only Get puts the parameters in the query; any other request type is sent as a POST.
    if (m_requestType == Get) {
        QUrl url(m_url);
        if (!form.isEmpty())
            url.setQuery(QString::fromLatin1(form), QUrl::StrictMode);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        m_reply = m_manager->get(request);
    } else {
        QNetworkRequest request { QUrl(m_url) };
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        m_reply = m_manager->post(request, form);
    }
    // Each reply gets the body limit, including every reply that follows a redirect.
    limitReplyBody(m_reply);
    connect(m_reply, &QNetworkReply::finished, this, &HttpEngine::replyFinish);
}

void HttpEngine::replyFinish()
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    // Replies other than the current one, such as one already dropped, are ignored.
    if (!reply || reply != m_reply || m_finished)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 302) {
        // The target is resolved against the reply's URL, so a relative Location works. The
        // follow-up request carries neither the form nor a content type.
        const QUrl target
            = reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        if (!target.isValid() || target.isEmpty()) {
            qWarning() << "redirect without a target, url:" << m_url;
            finish(Error, QString());
            return;
        }
        // The counter rises before the test, so the redirect after the maxRedirects-th one fails.
        if (++m_redirects > maxRedirects) {
            qWarning() << "too many redirects, url:" << m_url << "last:" << target;
            finish(Error, QString());
            return;
        }
        dropReply();
        m_reply = m_manager->get(QNetworkRequest(target));
        limitReplyBody(m_reply);
        connect(m_reply, &QNetworkReply::finished, this, &HttpEngine::replyFinish);
        return;
    }
    if (status != 200 || reply->error() != QNetworkReply::NoError || replyBodyTooLarge(reply)) {
        // Neither a non-200 answer nor a cut body may pass for a reply: the caller hears of the failure now.
        qWarning() << "request failed, url:" << m_url << "status:" << status << "error:" << reply->error();
        finish(Error, QString());
        return;
    }
    const QByteArray body = reply->readAll();
    finish(Success, QString::fromUtf8(body));
}

void HttpEngine::finish(RequestStatus status, const QString &body)
{
    // m_finished makes this the only emission, however many paths reach it.
    if (m_finished)
        return;
    m_finished = true;
    dropReply();
    emit signalRequestResult(m_requestId, m_url, status, body);
}

void HttpEngine::dropReply()
{
    if (!m_reply)
        return;
    // m_reply is cleared and the reply disconnected before the abort, so the finished signal that
    // abort emits never reaches replyFinish. deleteLater is used because this can run inside that
    // reply's own finished signal.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}
