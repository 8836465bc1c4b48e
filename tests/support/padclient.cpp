/*
 * Plays the pad end of a length-framed TCP link inside a test's event loop. onReadyRead collects
 * bytes in m_buffer and cuts whole frames into m_received. waitForPayload hands frames out in
 * order through the cursor m_taken; waitForControl and login build on it, so frames skipped while
 * waiting are not seen by later waits. Every wait spins QTest::qWait, which keeps the socket and
 * heartbeat timer running. login stores the user id, machine id and user name that heartbeats,
 * page turns and strokes then carry.
 */
#include "tests/support/padclient.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

const QString PadClient::loginToken = QStringLiteral("KPRV");

PadClient::PadClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
    , m_heartBeat(new QTimer(this))
{
    connect(m_socket, &QTcpSocket::readyRead, this, &PadClient::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &PadClient::disconnected);
    connect(m_heartBeat, &QTimer::timeout, this, &PadClient::sendHeartBeat);
}

PadClient::~PadClient() = default;

bool PadClient::parseCode(const QString &code, QString &host, quint16 &port)
{
    const QStringList parts = code.trimmed().split('-');
    if (parts.size() != 2)
        return false;
    bool numberOk = false;
    bool portOk = false;
    const quint32 number = parts.at(0).toUInt(&numberOk);
    const uint portValue = parts.at(1).toUInt(&portOk);
    if (!numberOk || !portOk || portValue == 0 || portValue > 65535)
        return false;
    host = QHostAddress(number).toString();
    port = quint16(portValue);
    return true;
}

bool PadClient::connectTo(const QString &host, quint16 port, int timeoutMs)
{
    // Binding before connecting chooses the source address; a failed bind fails the connect.
    if (!m_localAddress.isEmpty() && !m_socket->bind(QHostAddress(m_localAddress)))
        return false;
    m_socket->connectToHost(host, port);
    QElapsedTimer clock;
    clock.start();
    while (m_socket->state() != QAbstractSocket::ConnectedState && clock.elapsed() < timeoutMs) {
        // Falling back to Unconnected means the attempt was refused or failed, so there is no
        // point waiting out the time-out.
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            return false;
        QTest::qWait(5);
    }
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

quint16 PadClient::localPort() const
{
    return m_socket->localPort();
}

bool PadClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void PadClient::disconnectFromHost()
{
    m_socket->disconnectFromHost();
}

bool PadClient::waitForDisconnect(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_socket->state() != QAbstractSocket::UnconnectedState && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    return m_socket->state() == QAbstractSocket::UnconnectedState;
}

QByteArray PadClient::frame(const QByteArray &payload)
{
    // Example: a 300-byte payload gets the prefix 00 00 01 2C.
    const quint32 length = quint32(payload.size());
    QByteArray bytes;
    bytes.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    return bytes + payload;
}

QByteArray PadClient::payload(int type, int subtype, const QJsonObject &object)
{
    QByteArray bytes;
    bytes.append(char(type)).append(char(subtype));
    return bytes + QJsonDocument(object).toJson(QJsonDocument::Compact);
}

PadClient::Payload PadClient::decode(const QByteArray &payload)
{
    Payload decoded;
    // Under two bytes there is no type, so type and subtype stay -1.
    if (payload.size() < 2)
        return decoded;
    decoded.type = quint8(payload.at(0));
    decoded.subtype = quint8(payload.at(1));
    const QJsonDocument document = QJsonDocument::fromJson(payload.mid(2));
    // A body that is not a JSON object leaves isJson false and the object empty.
    decoded.isJson = document.isObject();
    decoded.object = document.object();
    return decoded;
}

void PadClient::sendRaw(const QByteArray &bytes)
{
    m_socket->write(bytes);
    // flush writes what it can at once instead of waiting for the event loop.
    m_socket->flush();
}

void PadClient::sendPayload(const QByteArray &payload)
{
    sendRaw(frame(payload));
}

void PadClient::sendLoginReq(const QString &token)
{
    sendControl(0, QJsonObject { { "hb", token } });
}

void PadClient::sendLoginPwd(const QString &machineId, const QString &password)
{
    sendControl(2, QJsonObject { { "mi", machineId }, { "pwd", QString::fromLatin1(password.toUtf8().toBase64()) } });
}

void PadClient::sendHeartBeat()
{
    // Skipped when unconnected, so a timer tick after a drop writes nothing.
    if (isConnected())
        sendControl(4, QJsonObject { { "mi", m_machineId }, { "hb", loginToken } });
}

QByteArray PadClient::waitForPayload(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_taken >= m_received.size() && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    if (m_taken >= m_received.size())
        return QByteArray();
    // m_taken advances past each frame returned, so each frame is handed out once.
    return m_received.at(m_taken++);
}

bool PadClient::waitForControl(int subtype, Payload &found, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // Each inner wait gets the time left (at least 1 ms); a frame of another type or subtype
        // is consumed and dropped.
        const QByteArray bytes = waitForPayload(int(qMax<qint64>(1, timeoutMs - clock.elapsed())));
        if (bytes.isNull())
            return false;
        const Payload decoded = decode(bytes);
        if (decoded.type == 1 && decoded.subtype == subtype) {
            found = decoded;
            return true;
        }
    }
    return false;
}

bool PadClient::receivesWithin(int ms)
{
    const int before = m_received.size();
    QTest::qWait(ms);
    return m_received.size() > before;
}

bool PadClient::login(int timeoutMs, const std::function<QByteArray(PadClient &)> &follow)
{
    sendLoginReq();
    Payload message;
    if (!waitForControl(1, message, timeoutMs))
        return false;
    m_userId = message.object.value("ui").toString();
    m_machineId = message.object.value("mi").toString();
    // The user name arrives as Base64 of UTF-8 text.
    m_userName = QString::fromUtf8(QByteArray::fromBase64(message.object.value("un").toString().toLatin1()));
    if (follow) {
        // follow runs after the machine id is stored, so its frames carry it; its bytes are
        // appended to the LoginPwd frame (control subtype 2) so that both go out in one write.
        const QString password = m_userId + m_machineId;
        sendRaw(
            frame(payload(1, 2,
                QJsonObject { { "mi", m_machineId }, { "pwd", QString::fromLatin1(password.toUtf8().toBase64()) } }))
            + follow(*this));
    } else {
        sendLoginPwd(m_machineId, m_userId + m_machineId);
    }
    Payload success;
    // Succeeds only when a control payload of subtype 3 arrives within the time.
    return waitForControl(3, success, timeoutMs);
}

void PadClient::startHeartBeat(int intervalMs)
{
    // Sent at once because QTimer first fires only after one interval.
    sendHeartBeat();
    m_heartBeat->start(intervalMs);
}

void PadClient::stopHeartBeat()
{
    m_heartBeat->stop();
}

void PadClient::turnPage(const QString &fileId, int page)
{
    sendCourse(
        1, QJsonObject { { "mi", m_machineId }, { "fi", fileId }, { "pm", QString::number(page) }, { "dc", "1" } });
}

void PadClient::drawStroke(const QList<QPair<int, int>> &points)
{
    sendPayload(strokePayload(points));
}

QList<QPair<int, int>> PadClient::strokeOfPoints(int count)
{
    QList<QPair<int, int>> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.append({ i % 2000 - 1000, (i / 2000) % 2 == 0 ? i % 700 : 700 - i % 700 });
    return points;
}

QByteArray PadClient::strokePayload(const QList<QPair<int, int>> &points) const
{
    // Every value is a string, with numbers written as decimal text.
    QJsonObject object { { "mi", m_machineId }, { "pm", "0" }, { "fc", "1" }, { "s", "1" }, { "pi", "1" },
        { "pc", QString::number(0xFFFF0000u) }, { "pw", "3" }, { "it", "0" },
        { "pn", QString::number(points.size()) } };
    const auto point = [](const QPair<int, int> &p) { return QStringLiteral("{%1,%2}").arg(p.first).arg(p.second); };
    // "sp" and "ep" repeat the first and last points; an empty list sends {0,0} for both and "pn"
    // as "0".
    object.insert("sp", points.isEmpty() ? QStringLiteral("{0,0}") : point(points.first()));
    object.insert("ep", points.isEmpty() ? QStringLiteral("{0,0}") : point(points.last()));
    for (int i = 0; i < points.size(); ++i)
        object.insert(QStringLiteral("p%1").arg(i), point(points.at(i)));
    return payload(2, 6, object);
}

void PadClient::onReadyRead()
{
    m_buffer.append(m_socket->readAll());
    while (m_buffer.size() >= 4) {
        const quint32 length = quint32(quint8(m_buffer.at(0))) << 24 | quint32(quint8(m_buffer.at(1))) << 16
            | quint32(quint8(m_buffer.at(2))) << 8 | quint32(quint8(m_buffer.at(3)));
        // Waits for the whole frame; the 64-bit sum cannot wrap, even for a length near 2^32.
        if (quint64(m_buffer.size()) < 4 + quint64(length))
            return;
        const QByteArray payload = m_buffer.mid(4, int(length));
        m_buffer.remove(0, 4 + int(length));
        m_received.append(payload);
        // The frame is appended before the signal, so a connected slot already finds it in
        // received().
        emit payloadReceived(payload);
    }
}
