#include "platform/singleapplication/channelticket.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <unistd.h>

namespace {
// Between the ticket and the message: never in a token, and no text of ours.
constexpr char separator = '\x1e';

bool isToken(const QString &token)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    return form.match(token).hasMatch();
}

// Removes the file; true for the one call that removed it.
bool removeOnce(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}
} // namespace

QString ChannelTicket::pathOf(const QString &socketPath, const QString &token)
{
    return socketPath + QStringLiteral(".ticket-") + token;
}

ChannelTicket ChannelTicket::make(const QString &socketPath)
{
    ChannelTicket ticket;
    const quint64 high = QRandomGenerator::system()->generate64();
    const quint64 low = QRandomGenerator::system()->generate64();
    const QString token = QStringLiteral("%1%2").arg(high, 16, 16, QChar('0')).arg(low, 16, 16, QChar('0'));
    QFile file(pathOf(socketPath, token));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return ticket;
    file.close();
    ticket.m_path = file.fileName();
    ticket.m_token = token;
    return ticket;
}

QByteArray ChannelTicket::line(const QString &message) const
{
    // One line: a line break inside would end it early.
    QByteArray bytes = message.toUtf8().replace('\n', ' ');
    if (isValid())
        bytes.prepend(m_token.toLatin1() + separator);
    return bytes + '\n';
}

bool ChannelTicket::withdraw()
{
    if (!isValid())
        return false;
    // A file that cannot be removed for another reason cannot be taken either.
    return removeOnce(m_path) || errno != ENOENT;
}

bool ChannelTicket::isGone() const
{
    return isValid() && !QFile::exists(m_path);
}

void ChannelTicket::discard()
{
    if (isValid())
        removeOnce(m_path);
}

void ChannelTicket::parse(const QByteArray &line, QString &token, QString &message)
{
    const int at = line.indexOf(separator);
    token = at < 0 ? QString() : QString::fromLatin1(line.left(at));
    message = QString::fromUtf8(at < 0 ? line : line.mid(at + 1)).trimmed();
}

bool ChannelTicket::take(const QString &socketPath, const QString &token)
{
    return isToken(token) && removeOnce(pathOf(socketPath, token));
}
