#include "platform/singleapplication/channelticket.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {
// True for the one call that removed the file.
bool removeOnce(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}
} // namespace

QString ChannelTicket::ticketPath(const QString &socketPath, qint64 process)
{
    return socketPath + QStringLiteral(".ticket-%1").arg(process);
}

QString ChannelTicket::withdrawnPath(const QString &socketPath, qint64 process)
{
    return socketPath + QStringLiteral(".withdrawn-%1").arg(process);
}

ChannelTicket ChannelTicket::make(const QString &socketPath)
{
    ChannelTicket ticket;
    const qint64 process = QCoreApplication::applicationPid();
    // What an earlier process of the same number left is not this one's word.
    removeOnce(withdrawnPath(socketPath, process));
    QFile file(ticketPath(socketPath, process));
    if (!file.open(QIODevice::WriteOnly))
        return ticket;
    file.close();
    ticket.m_path = file.fileName();
    ticket.m_withdrawn = withdrawnPath(socketPath, process);
    return ticket;
}

bool ChannelTicket::withdraw()
{
    if (!isValid())
        return false;
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_withdrawn).constData()) == 0)
        return true;
    // Gone: the instance took it. Any other failure leaves the ticket where the instance takes it: then the student
    // is told twice rather than never.
    return errno != ENOENT;
}

bool ChannelTicket::isTaken() const
{
    return isValid() && !QFile::exists(m_path) && !QFile::exists(m_withdrawn);
}

void ChannelTicket::discard()
{
    if (isValid())
        removeOnce(m_path);
}

ChannelTicket::Verdict ChannelTicket::take(const QString &socketPath, qint64 process)
{
    if (process <= 0)
        return NoTicket;
    if (removeOnce(ticketPath(socketPath, process)))
        return Taken;
    if (removeOnce(withdrawnPath(socketPath, process)))
        return Withdrawn;
    return NoTicket;
}
