// Another program of the desktop: one plain window, in front of the others when it comes, until it is ended. Prints
// its X window's id.
#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("another program"));
    window.resize(640, 480);
    window.show();
    std::printf("%llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    return application.exec();
}
