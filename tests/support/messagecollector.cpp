/*
 * Installs a process-wide Qt message handler for the collector's life. The static handle reaches
 * the live collector through s_collector and forwards each message to the handler kept in
 * s_previous. s_mutex guards both pointers and the three lists, so the getters return copies taken
 * under the lock.
 */
#include "tests/support/messagecollector.h"

#include <QMutex>
#include <QThread>

namespace {
// Guards the collector's lists and its going: another thread may be logging while a test ends.
QMutex s_mutex;
QtMessageHandler s_previous = nullptr;
MessageCollector *s_collector = nullptr;
} // namespace

MessageCollector::MessageCollector()
    : m_thread(QThread::currentThread())
{
    QMutexLocker locker(&s_mutex);
    s_collector = this;
    // Installed under the lock, so a message from another thread blocks in handle until
    // s_collector and s_previous are set.
    m_previous = qInstallMessageHandler(&MessageCollector::handle);
    s_previous = m_previous;
}

MessageCollector::~MessageCollector()
{
    // Restored first, so no new message enters handle; one already inside finds either the
    // collector or, after the lock, nothing.
    qInstallMessageHandler(m_previous);
    QMutexLocker locker(&s_mutex);
    s_collector = nullptr;
    s_previous = nullptr;
}

QStringList MessageCollector::warnings() const
{
    QMutexLocker locker(&s_mutex);
    return m_warnings;
}

QStringList MessageCollector::ownWarnings() const
{
    QMutexLocker locker(&s_mutex);
    return m_ownWarnings;
}

QStringList MessageCollector::messages() const
{
    QMutexLocker locker(&s_mutex);
    return m_messages;
}

void MessageCollector::clear()
{
    QMutexLocker locker(&s_mutex);
    m_warnings.clear();
    m_ownWarnings.clear();
    m_messages.clear();
}

int MessageCollector::count(const QString &text) const
{
    int found = 0;
    for (const QString &warning : warnings())
        found += warning.contains(text) ? 1 : 0;
    return found;
}

void MessageCollector::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker locker(&s_mutex);
        if (s_collector) {
            s_collector->m_messages.append(message);
            if (type != QtDebugMsg && type != QtInfoMsg) {
                s_collector->m_warnings.append(message);
                if (QThread::currentThread() == s_collector->m_thread)
                    s_collector->m_ownWarnings.append(message);
            }
        }
        previous = s_previous;
    }
    if (previous)
        previous(type, context, message);
}
