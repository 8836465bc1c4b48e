#ifndef PADTCPMANAGER_H
#define PADTCPMANAGER_H

#include "vrek/maintool/padgate.h"
#include "vrek/message/ppctrlmessage.h"
#include "vrek/message/pptmessage.h"
#include "vrek/utils/frameskipwatch.h"
#include "vrek/utils/globalenum.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <functional>

class QTimer;
class TcpServer;

// The pad link: a local TCP server for one pad (tablet) that logs in with this client's user id and machine
// id, then drives the courseware and the board. Runs the login handshake and the heartbeat watch, hands the
// logged-in pad's courseware messages on and sends board changes to it.
//
// The server listens only on the address the pairing code shows, a pad logs in only while the pairing
// pop-up is open, and courseware is taken from the logged-in pad alone. Connections that have not logged in are
// dealt with at the server's gate (PadGate), in their socket threads: their handshake, heartbeats, places and
// time-outs. This object, in the GUI thread, hears only of a connection whose login it may take, of the logged-in
// pad's payloads, and of their going; the heartbeat watch ticks every connection, of which there are few.
class PadTcpManager : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 56789;
    static constexpr int listenAttempts = 100;
    static constexpr int heartBeatIntervalMs = 5000;
    static constexpr quint8 heartBeatLimit = 7;
    // A pad logs in at once after it connects; a connection that does not is no pad.
    static constexpr int loginTimeoutMs = 10000;
    // Connections not logged in at one time, and of one address (see PadGate).
    static constexpr int maxUnpairedConnections = PadGate::maxUnpairedConnections;
    static constexpr int maxUnpairedPerAddress = PadGate::maxUnpairedPerAddress;
    // Those, the logged-in pad, and one newcomer on its way to being dropped.
    static constexpr int maxConnections = maxUnpairedConnections + 2;
    // Payloads a connection may send before it has logged in: a pad needs two or three. Beyond them it is
    // dropped, by its socket, so that what a stranger makes this side do and log stays small.
    static constexpr int maxPayloadsBeforeLogin = 16;
    // The longest payload a connection may send before it has logged in: a pad's login, heartbeat and greeting are
    // under a hundred bytes. A longer one drops the connection at its head, so that a stranger's large frames are
    // neither read nor parsed.
    static constexpr quint32 maxPayloadBytesBeforeLogin = 4096;
    // Connections dropped for such a frame, or to make room at the gate, that stay open to their stranger, and for
    // how long: dropped at once, a stranger would come back at once, as often as the machines allow. A held one costs
    // a descriptor and little else: never more than a quarter of the descriptors the process may open.
    static constexpr int maxHeldStrangers = 256;
    // The lecturer is told of a page or stroke of the pad that was too large at most this often.
    static constexpr int tooLargeTipIntervalMs = 3000;
    static const QString tooLargeTip;
    static constexpr int strangerHoldMs = 30000;
    // A page or stroke of the pad too large to take is read past, and must come as a frame being sent comes: at least
    // this much at each heartbeat tick, and all of it before the pad's heartbeats are due, since none can come
    // through behind it. Otherwise the pad gave it up: the link is reset and the lecturer told.
    static constexpr qint64 leastSkippedBytesPerTick = 64 * 1024;
    // After this side reset the link (a frame given up or too long), the pad may log in again from its address
    // without the pairing code for its heartbeat's time.
    static constexpr int repairWindowMs = heartBeatLimit * heartBeatIntervalMs;

    // What the address choice looks at of one network interface.
    struct InterfaceEntry
    {
        QNetworkInterface::InterfaceFlags flags;
        QString hardwareAddress;
        QList<QHostAddress> addresses;
    };
    // Gives the dotted IPv4 address to pair on; empty for none.
    using AddressChooser = std::function<QString()>;

    // heartBeatMs shortens the heartbeat tick for tests.
    PadTcpManager(
        const QString &uid, const QString &un, QObject *parent = nullptr, int heartBeatMs = heartBeatIntervalMs);
    ~PadTcpManager() override;

    // The address of the last interface (in system order) that is up, running, broadcasts and multicasts, is no
    // loopback nor a VMware host adapter, and has an IPv4 address outside 169.254.1.0-169.254.254.255.
    static QString chooseAddress(const QList<InterfaceEntry> &interfaces);
    static QString getLocalIPAddress();
    // For tests: where every later manager takes its address from; an empty chooser restores the system's.
    static void setAddressChooser(const AddressChooser &chooser);

    // The server starts only when enabled: the pad link is for the users who can see the pad button.
    void setServerEnabled(bool enabled) { m_serverEnabled = enabled; }
    bool isServerEnabled() const { return m_serverEnabled; }
    // A pad may log in only while the pairing code is on the screen.
    void setPairingOpen(bool open);
    bool isPairingOpen() const { return m_pairingOpen; }
    // For tests: how long a connection may stay without a login, for the connections that come from now on.
    void setLoginTimeout(int ms) { m_gate.setLoginTimeout(ms); }
    // For tests: fewer strangers held, for less time, for the server started from now on.
    void setStrangerHolding(int capacity, int holdMs)
    {
        m_heldStrangers = capacity;
        m_strangerHoldMs = holdMs;
    }
    // For tests: how the pad's frames read past must come, for the server started from now on, and for how long the
    // pad may log in again after a reset.
    void setFrameSkipLimits(const FrameSkipWatch::Limits &limits) { m_skipLimits = limits; }
    void setRepairWindow(int ms) { m_repairWindowMs = ms; }
    // For tests: other times for a connection at the gate to speak before its place is a stranger's, and to log in.
    void setFirstWordTime(int ms) { m_gate.setFirstWordTime(ms); }
    void setPlaceGrace(int ms) { m_gate.setPlaceGrace(ms); }
    static FrameSkipWatch::Limits defaultFrameSkipLimits();

    // The listening port, 0 when the server did not start.
    quint16 startTcpServer();
    quint16 getServerPort() const { return m_serverPort; }
    bool isPadConnected() const { return m_padConnected; }
    QString getIPAddress() const { return m_ipAddress; }
    QString getIPNumber() const { return m_ipNumberText; }
    QString getMachineId() const { return m_machineId; }
    qintptr activeSid() const { return m_activeSid; }
    TcpServer *tcpServer() const { return m_tcpServer; }
    // For tests: the connections watched and their missed ticks, and the places taken at the gate.
    QHash<qintptr, quint8> beatTable() const;
    const PadGate &gate() const { return m_gate; }

signals:
    void sendTcpMessageBAOut(QByteArray payload, qintptr sid);
    void disConnect(qintptr sid);
    void disConnectOut(uchar type);
    void newConnectOut(uchar type);
    void readPPtMessageOut(PPtMessage message, GlobalEnum::PPMFromType from);
    // A tip for the lecturer about the pad link.
    void padTipOut(QString text);

public slots:
    void newConnect(qintptr sid, const QString &address, quint16 port);
    void delConnect(qintptr sid, const QString &address, quint16 port);
    void readTcpMessageIn(const QByteArray &payload, qintptr sid);
    void sendPPtMessageIn(const PPtMessage &message);
    void disConnectIn();
    void checkHeartBeat();
    // A frame of the connection was too long to take and is skipped.
    void frameSkipped(qintptr sid, quint32 length);
    // A frame of the connection could not be skipped; the connection is dropped.
    void frameAbandoned(qintptr sid, quint32 length);

private:
    // The pad sent what the link does not take; the pad stays paired.
    void tellTooLarge();
    // The link to the pad is reset over a frame it could not take: the lecturer is told, and the pad may pair again
    // at once.
    void padLinkReset();
    void startPadControl(qintptr sid);
    void sendPPCtrlMessage(const QByteArray &payload, qintptr sid);
    void resetBeat(qintptr sid);
    // A login handed on that is not taken after all: the connection goes.
    void refuseLogin(qintptr sid, const char *why);

    QString m_uid;
    QString m_un;
    QString m_ipAddress;
    quint16 m_serverPort = 0;
    QString m_ipNumberText;
    quint32 m_ipNumber = 0;
    QString m_machineId;
    QString m_loginToken;
    QTimer *m_heartBeatTimer;
    bool m_padConnected = false;
    qintptr m_activeSid = 0;
    TcpServer *m_tcpServer = nullptr;
    QHash<qintptr, quint8> m_beatTable;
    mutable QReadWriteLock m_beatLock;
    bool m_serverEnabled = false;
    bool m_pairingOpen = false;
    QElapsedTimer m_tooLargeTold;
    int m_heldStrangers = maxHeldStrangers;
    int m_strangerHoldMs = strangerHoldMs;
    FrameSkipWatch::Limits m_skipLimits = defaultFrameSkipLimits();
    int m_repairWindowMs = repairWindowMs;
    // The peer addresses of the connections handed on (a login's claimant, the pad), and the pad's.
    QHash<qintptr, QString> m_addresses;
    QString m_padAddress;
    // A frame of the pad is being read past: its heartbeats cannot come meanwhile.
    bool m_padSkipping = false;
    // After the beat table and its lock, which it uses, and before the server, which uses it.
    PadGate m_gate;
};

#endif // PADTCPMANAGER_H
