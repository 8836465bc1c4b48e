/*
 * Serves SystemInfo answers from a shared Machine, so a test and every object the factory makes
 * see the same values and the same later changes. A readable flag set false makes its call fail
 * and leaves the output untouched.
 */
#include "platform/systeminfo/fakesysteminfo.h"

#include <QElapsedTimer>

FakeSystemInfo::FakeSystemInfo(std::shared_ptr<Machine> machine)
    : m_machine(std::move(machine))
{ }

SystemInfo::Factory FakeSystemInfo::factory(const std::shared_ptr<Machine> &machine)
{
    return [machine] { return std::make_unique<FakeSystemInfo>(machine); };
}

bool FakeSystemInfo::processorTimes(ProcessorTimes &times)
{
    if (m_machine->timesReadable)
        times = m_machine->clockedTimes ? m_machine->clockedTimes() : m_machine->times;
    return m_machine->timesReadable;
}

std::function<SystemInfo::ProcessorTimes()> FakeSystemInfo::heldLoad(
    int percent, int pastPercent, qint64 pastSeconds, int processors)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [=] {
        // In 100 ns units, over all processors.
        const quint64 past = quint64(pastSeconds) * 10000000 * quint64(processors);
        const quint64 now = quint64(clock->nsecsElapsed() / 100) * quint64(processors);
        const quint64 busy = past * quint64(pastPercent) / 100 + now * quint64(percent) / 100;
        ProcessorTimes times;
        times.user = busy * 3 / 4;
        times.idle = past + now - busy;
        // Kernel time counts the quarter of busy time that is not user, plus all idle time.
        times.kernel = busy - times.user + times.idle;
        return times;
    };
}

bool FakeSystemInfo::memoryStatus(MemoryStatus &status)
{
    if (m_machine->memoryReadable)
        status = m_machine->memory;
    return m_machine->memoryReadable;
}

bool FakeSystemInfo::diskSpace(const QString &folder, DiskSpace &space)
{
    // The folder is recorded even when the disk is set unreadable.
    m_machine->diskFolders.append(folder);
    if (m_machine->diskReadable)
        space = m_machine->disk;
    return m_machine->diskReadable;
}
