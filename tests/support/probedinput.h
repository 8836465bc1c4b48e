#ifndef PROBEDINPUT_H
#define PROBEDINPUT_H

#include "tests/support/clientprogram.h"

#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// What the desktop tests of the class window read off the probe's snapshot: a window's states and the input the
// program took, numbered in the order it came.
namespace ProbedInput {
inline bool hasState(const ProbedWidget &window, const QString &state)
{
    return window.window().value("states").toArray().contains(state);
}

// The number of the last press, release, key or close the program took.
inline qint64 lastInput(const ProbeSnapshot &snapshot)
{
    const QJsonArray input = snapshot.data().value("input").toArray();
    return input.isEmpty() ? 0 : qint64(input.last().toObject().value("seq").toDouble());
}

// Whether the program has taken an event of the type since that number, on the X window when one is given.
inline bool heardSince(const ProbeSnapshot &snapshot, qint64 since, QEvent::Type type, quint32 windowId = 0)
{
    for (const QJsonValue &entry : snapshot.data().value("input").toArray()) {
        const QJsonObject object = entry.toObject();
        if (qint64(object.value("seq").toDouble()) <= since || object.value("type").toInt() != int(type))
            continue;
        if (!windowId || quint32(object.value("winId").toDouble()) == windowId)
            return true;
    }
    return false;
}

// Keeps the snapshot for a person to read when TAVI_TEST_DUMP names a folder.
inline void dump(const ProbeSnapshot &snapshot, const QString &name)
{
    const QString folder = qEnvironmentVariable("TAVI_TEST_DUMP");
    if (folder.isEmpty())
        return;
    QFile file(folder + "/" + name + ".json");
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(snapshot.data()).toJson(QJsonDocument::Indented));
}
} // namespace ProbedInput

#endif // PROBEDINPUT_H
