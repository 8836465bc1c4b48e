#ifndef SOCKETHOME_H
#define SOCKETHOME_H

#include "vrek/utils/frameskipwatch.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <functional>

class QThread;
class TcpServer;
class TcpSocket;
struct TcpServerLink;

// The sockets of one server in one pool thread, and the calls the server makes to them. Lives in that thread.
class SocketHome : public QObject
{
public:
    explicit SocketHome(const QSharedPointer<TcpServerLink> &link);

    void open(qintptr socketDescriptor, qintptr id, int frameLimit, quint32 frameBytesLimit,
        const FrameSkipWatch::Limits &skipLimits, bool gated);
    void deliver(qintptr id, const QByteArray &payload);
    void drop(qintptr id);
    // Drops a connection at the gate that gives way to a newcomer; its stranger is held as one with a long frame.
    void giveWay(qintptr id);
    void trust(qintptr id);
    // Ends every connection of the home, once the server has gone or cleared.
    void closeAll();

private:
    // Calls the server in its own thread, unless it has gone.
    void toServer(const std::function<void(TcpServer *)> &call);
    void ended(qintptr id, const QString &address, quint16 port, QThread *thread);
    void handedOn(qintptr id, const QString &address, quint16 port);
    void payload(const QByteArray &payload, qintptr id);
    // A frame of a connection the owner heard of was skipped (abandoned: given up, the connection dropped).
    void frameSkipped(qintptr id, quint32 length, bool abandoned);

    QSharedPointer<TcpServerLink> m_link;
    QHash<qintptr, TcpSocket *> m_sockets;
    // Those the owner hears of: its reports of them go to the owner's thread.
    QSet<qintptr> m_told;
};

#endif // SOCKETHOME_H
