// Another program on a Wayland desktop, run natively there (Qt's wayland platform): a window that writes each key
// it is given ("key TEXT") and each change of its being the active program ("active", "inactive") on its standard
// output, one line each, as they come, for the test that started it to read.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstdio>

namespace {
void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class PeerWindow : public QWidget
{
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        say("key " + (event->text().isEmpty() ? QByteArray("-") : event->text().toUtf8()));
        event->accept();
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QObject::connect(&application, &QGuiApplication::applicationStateChanged,
        [](Qt::ApplicationState state) { say(state == Qt::ApplicationActive ? "active" : "inactive"); });
    PeerWindow window;
    window.setWindowTitle(QStringLiteral("another program"));
    window.resize(480, 320);
    window.show();
    say("platform " + QGuiApplication::platformName().toUtf8());
    return application.exec();
}
