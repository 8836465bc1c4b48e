/*
 * Runs one test row in a child copy of the test program and reads back its outcome from standard
 * output. The child's main() finds "--row KEY" through rowAsked, plays the row, and ends with
 * printResult (a "RESULT " line of compact JSON) or fail (a "FAILED " line, plus a message on
 * stderr). result() waits for the child, then parses the last RESULT line, or builds a reason from
 * the last FAILED line and the end of stderr.
 */
#include "tests/support/rowprocess.h"

#include "tests/support/childprocess.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstring>

namespace {
const char rowOption[] = "--row";
const char resultMark[] = "RESULT ";
const char failedMark[] = "FAILED ";
} // namespace

RowProcess::RowProcess(const QString &key)
    : m_key(key)
    , m_process(std::make_unique<ChildProcess>())
{ }

RowProcess::~RowProcess() = default;

bool RowProcess::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Dropped so the child uses the default sound server, not the one the test pointed itself at.
    environment.remove("PULSE_SERVER");
    environment.remove("PULSE_LATENCY_MSEC");
    m_process->setProcessEnvironment(environment);
    return m_process->startProgram(QCoreApplication::applicationFilePath(), { rowOption, m_key });
}

QJsonObject RowProcess::result(int deadlineMs, QString *why)
{
    // A child that has already ended is not waited on again; otherwise the wait lasts up to
    // deadlineMs.
    const bool ended = m_process->state() == QProcess::NotRunning || m_process->waitForFinished(deadlineMs);
    const QByteArray output = m_process->readAllStandardOutput();
    const QByteArray log = m_process->readAllStandardError();
    const int at = output.lastIndexOf(resultMark);
    // A timeout, a crash, a non-zero exit or no RESULT line all count as failure, even if a RESULT
    // line was printed.
    if (!ended || m_process->exitStatus() != QProcess::NormalExit || m_process->exitCode() != 0 || at < 0) {
        // Its own threads may log on after it printed why, as it ends.
        const int failedAt = output.lastIndexOf(failedMark);
        const QString reason = failedAt < 0
            ? QString()
            : QString::fromLocal8Bit(output.mid(failedAt + int(std::strlen(failedMark))).split('\n').value(0));
        *why = QString("the row's process %1%2; its log ends:\n%3")
                   .arg(ended ? QString("ended with %1").arg(m_process->exitCode()) : QString("did not end"))
                   .arg(reason.isEmpty() ? QString() : ": " + reason)
                   .arg(QString::fromLocal8Bit(log.right(3000)));
        return {};
    }
    // Only the text after the mark, up to the first newline, is parsed; other output around it is
    // ignored.
    const QByteArray line = output.mid(at + int(std::strlen(resultMark))).split('\n').value(0);
    return QJsonDocument::fromJson(line).object();
}

QString RowProcess::rowAsked(int argc, char *argv[])
{
    if (argc > 2 && std::strcmp(argv[1], rowOption) == 0)
        return QString::fromLocal8Bit(argv[2]);
    return QString();
}

int RowProcess::printResult(const QJsonObject &figures)
{
    std::printf("%s%s\n", resultMark, QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}

int RowProcess::fail(const QString &why)
{
    std::fprintf(stderr, "row failed: %s\n", qPrintable(why));
    // Newlines become spaces because result() reads only the first line after the mark.
    std::printf("%s%s\n", failedMark, qPrintable(QString(why).replace('\n', ' ')));
    std::fflush(stdout);
    return 1;
}

QJsonArray toJson(const std::vector<double> &values)
{
    QJsonArray array;
    for (double value : values)
        array.append(value);
    return array;
}

std::vector<double> fromJson(const QJsonValue &value)
{
    std::vector<double> values;
    // A value that is not an array gives an empty list, and a non-number item reads as 0.
    for (const QJsonValue &item : value.toArray())
        values.push_back(item.toDouble());
    return values;
}
