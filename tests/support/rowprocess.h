#ifndef ROWPROCESS_H
#define ROWPROCESS_H

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

class ChildProcess;

// A test's row played in a process of its own (the sound output is one per process): the test's program started
// again with "--row <key>", which plays the row and prints its figures as one line of JSON, its log on the standard
// error; the test reads them and judges. It runs without the sound server the test may have pointed this process at.
class RowProcess
{
public:
    explicit RowProcess(const QString &key);
    ~RowProcess();

    bool start();
    // Waits up to deadlineMs for it to end; its figures, or empty with the reason (and the end of its log) in why.
    QJsonObject result(int deadlineMs, QString *why);

    // In main(): the row this process is to play, or empty when it is the test itself.
    static QString rowAsked(int argc, char *argv[]);
    // In the row's process: prints its figures (returns 0) or why it failed (returns 1), for main() to return.
    static int printResult(const QJsonObject &figures);
    static int fail(const QString &why);

    RowProcess(const RowProcess &) = delete;
    RowProcess &operator=(const RowProcess &) = delete;

private:
    const QString m_key;
    std::unique_ptr<ChildProcess> m_process;
};

QJsonArray toJson(const std::vector<double> &values);
std::vector<double> fromJson(const QJsonValue &value);

#endif // ROWPROCESS_H
