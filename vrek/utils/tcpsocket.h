#ifndef TCPSOCKET_H
#define TCPSOCKET_H

#include "vrek/utils/frameskipwatch.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpSocket>

class QThread;
class QTimer;
class TcpGate;

// One pad connection, living in a pooled socket thread. Cuts the byte stream into frames of a 4-byte
// big-endian length and its payload, and writes payloads framed the same way. It is known by an id the server
// gives it, never by its descriptor: the system hands a closed descriptor to the next connection at once.
class TcpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    static constexpr int headLength = 4;
    // No pad message comes near this; a longer head is a broken or hostile peer, and waiting for its data would
    // let it grow the buffer without end.
    static constexpr quint32 maxFrameLength = 1024 * 1024;
    // A trusted peer's frame longer than maxFrameLength, up to this, is read past and thrown away, and the link goes
    // on: a pad's page or stroke may simply be too large. A longer head is no pad's, and drops the connection. The
    // frame read past must come as its watch's limits say (setSkipLimits), or the connection is dropped.
    static constexpr quint32 maxSkippedFrameLength = 64 * 1024 * 1024;
    // The system's receive buffer of a connection before it is trusted (set on the listening socket), and after.
    static constexpr int untrustedReceiveBytes = 8 * 1024;
    static constexpr int trustedReceiveBytes = 256 * 1024;
    // Output the peer has not taken yet, beyond what the system buffers. A pad reads what it is sent; a peer
    // that lets this much pile up is not reading, and keeping its output would let it grow without end.
    static constexpr qint64 maxPendingOutput = 4 * 1024 * 1024;
    // Lines a second about a peer's frames and reads; beyond them a count once a second. A peer that sends tiny
    // frames, or a byte at a time, would otherwise have the log write far more than it sends.
    static constexpr int maxLogLinesPerSecond = 20;

    TcpSocket(qintptr socketDescriptor, qintptr id, QObject *parent = nullptr);
    ~TcpSocket() override;

    // Reads the first four bytes as a big-endian length; false with fewer than four.
    static bool byteToUInt(const QByteArray &bytes, unsigned int &value);
    static void uintToByte(QByteArray &bytes, unsigned int value);

    // How many payloads the peer may send before it is trusted; -1 for no limit. A payload beyond them drops the
    // connection here, before it is handed on: a peer that sends many tiny frames at once would otherwise have a
    // signal queued to the owner's thread for each of them, however soon the owner meant to drop it. Set before the
    // socket is moved to its thread.
    void setFrameLimit(int frames) { m_frameLimit = frames; }
    // The longest payload the peer may send before it is trusted (at most maxFrameLength). A longer one drops the
    // connection at its head, before any of it is read: of a stranger, only as much is taken from the system as a
    // frame of this size needs. Set before the socket is moved to its thread.
    void setFrameBytesLimit(quint32 bytes);
    quint32 frameBytesLimit() const { return m_frameBytesLimit; }
    // How a trusted peer's frame that is read past must come. Set before the socket is moved to its thread.
    void setSkipLimits(const FrameSkipWatch::Limits &limits) { m_skipWatch.setLimits(limits); }

    // A connection at a gate hands its payloads to the gate until the gate hands the connection on; then it says
    // so (handedOn) and its payloads go out as readMessage. Set in the socket's thread, before its first read.
    void setGate(TcpGate *gate);
    bool isAtGate() const { return m_gate != nullptr; }
    // Drops the connection at once: what is still to be written is thrown away, not waited for.
    void dropConnection() { drop(); }

    qintptr id() const { return m_socketId; }
    QString peerAddressText() const { return m_peerAddress; }
    quint16 peerPortNumber() const { return m_peerPort; }

signals:
    void readMessage(QByteArray payload, qintptr socketId);
    void handedOn(qintptr socketId, QString address, quint16 port);
    void sockDisConnectOut(qintptr socketId, QString address, quint16 port, QThread *thread);
    // A connection at the gate announced a frame longer than it may send; it is dropped once the receivers
    // return (connect them directly: they see its descriptor still open).
    void frameTooLong(TcpSocket *socket);
    // A trusted peer's frame of the length was too long to take; it is skipped, and the connection stays.
    void frameSkipped(qintptr socketId, quint32 length);
    // A trusted peer's frame of the length could not be read past: too long for it, or it stopped coming, or did not
    // end in its time. The connection is dropped right after.
    void frameAbandoned(qintptr socketId, quint32 length);

public slots:
    void readData();
    void sendData(const QByteArray &payload);
    // Lifts the limits on payloads: the owner knows the peer now. What came after the payload that left the gate is
    // read from here on.
    void trust();
    // Act when the id is this socket's or -1 (all): drop the connection, or delete this object.
    void disConTcp(qintptr id);
    void delConTcp(qintptr id);

protected:
    using QTcpSocket::readData;

private:
    void onDisconnected();
    // Drops the connection at once: what is still to be written is thrown away, not waited for.
    void drop();
    void releaseBuffer();
    // Whether a line about the peer's data may go to the log now.
    bool logAllowed();

    void holdExpired();
    // Throws away what is left of a skipped frame, as far as it has come; true once all of it has.
    bool skipFrame();
    void startSkipWatch();
    // At each of the skip watch's checks.
    void checkSkip();
    // Tells that the frame is given up, and drops the connection.
    void abandonFrame(quint32 length);

    QByteArray m_buffer;
    TcpGate *m_gate = nullptr;
    QTimer *m_holdTimer = nullptr;
    // The length of the frame the buffer waits for, logged once per frame rather than on every read.
    qint64 m_waitingFor = -1;
    QElapsedTimer m_logWindow;
    int m_linesLogged = 0;
    qint64 m_linesNotLogged = 0;
    int m_frameLimit = -1;
    int m_frames = 0;
    quint32 m_frameBytesLimit = maxFrameLength;
    qintptr m_socketId;
    QMetaObject::Connection m_disconnectConnection;
    bool m_isConnected = false;
    bool m_reported = false;
    bool m_trusted = false;
    // A payload left the gate: the frames after it wait, unread, for the owner's verdict (trust() or a drop), since
    // the limits before a login hold until then.
    bool m_awaitingVerdict = false;
    // Bytes of a skipped frame still to come, and the frame's length.
    qint64 m_skipping = 0;
    quint32 m_skippedLength = 0;
    FrameSkipWatch m_skipWatch;
    QTimer *m_skipTimer = nullptr;
    QString m_peerAddress;
    quint16 m_peerPort = 0;
};

#endif // TCPSOCKET_H
