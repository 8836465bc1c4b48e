// One instance of a program under test: the first stays and reports what it receives, a later one reports
// that another runs, hands it a message and ends with 0.
//   singlechild [ID [SECONDS [stay]]]: the first ends after its first message (or with "stay" only after the
// seconds, 15 by default).
#include "platform/singleapplication/qtsingleapplication.h"

#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    const QString id = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("singlechild");
    const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : 15;
    const bool stay = argc > 3 && QByteArray(argv[3]) == "stay";
    const QString message = qEnvironmentVariable("SINGLECHILD_MESSAGE", "hello");
    QtSingleApplication application(argc, argv, id);
    if (application.isRunning()) {
        std::printf("running %s\n", application.sendMessage(message) ? "sent" : "unsent");
        return 0;
    }
    std::printf("first\n");
    std::fflush(stdout);
    QObject::connect(&application, &QtSingleApplication::messageReceived, [stay](const QString &message) {
        std::printf("got:%s\n", qPrintable(message));
        std::fflush(stdout);
        if (!stay)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    QTimer::singleShot(seconds * 1000, &application, &QCoreApplication::quit);
    return application.exec();
}
