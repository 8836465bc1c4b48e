// Preloaded into the client by the desktop tests (LD_PRELOAD, with TAVI_TEST_PROBE naming a local socket), it tells
// the test what the client's windows show: every top-level with its state, and the widgets of the shown ones with
// where they lie, their texts and their states. It only looks: the test's clicks and keys go through the X server as
// a person's do, and the client runs as built. The answer is made on the client's GUI thread, so a client that does
// not answer is one whose GUI thread does not turn.
#include "../paintedtext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

namespace {
// Enough for any text a test compares; a long one is cut, not the answer held up.
constexpr int textLimit = 400;

QString idOf(const QObject *object)
{
    return object ? QString::number(quintptr(object), 16) : QString();
}

QString capped(const QString &text)
{
    return text.size() > textLimit ? text.left(textLimit) : text;
}

QJsonObject rectObject(const QRect &rect)
{
    return QJsonObject { { "x", rect.x() }, { "y", rect.y() }, { "w", rect.width() }, { "h", rect.height() } };
}

// What a single line of text takes in the widget's font, the widest line of a text of several.
int textAdvance(const QWidget *widget, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, widget->fontMetrics().horizontalAdvance(line));
    return widest;
}

// The tab bar's own look at a tab: the text it draws (elided or not) and where.
class TabBarLook : public QTabBar
{
public:
    static QStyleOptionTab option(const QTabBar *bar, int index)
    {
        QStyleOptionTab option;
        static_cast<const TabBarLook *>(bar)->initStyleOption(&option, index);
        return option;
    }
};

// The widget's own rectangle in its top-level's coordinates (logical pixels).
QRect rectInWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

QJsonObject describeWidget(const QWidget *widget)
{
    QJsonObject out;
    out["id"] = idOf(widget);
    out["parent"] = idOf(widget->parentWidget());
    out["class"] = QString::fromLatin1(widget->metaObject()->className());
    out["name"] = widget->objectName();
    out["visible"] = widget->isVisible();
    out["enabled"] = widget->isEnabled();
    out["rect"] = rectObject(rectInWindow(widget));
    // The least size its layout gives it.
    const QSize least = widget->minimumSizeHint().expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
    out["least"] = QJsonObject { { "w", least.width() }, { "h", least.height() } };
    if (auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        out["text"] = capped(button->text());
        out["textWidth"] = textAdvance(widget, button->text());
        out["checked"] = button->isChecked();
        out["down"] = button->isDown();
        // A tool button's text under its icon: the size both take.
        if (qobject_cast<const QToolButton *>(widget)) {
            const QSize hint = widget->sizeHint();
            out["hint"] = QJsonObject { { "w", hint.width() }, { "h", hint.height() } };
        }
    } else if (auto *label = qobject_cast<const QLabel *>(widget)) {
        out["text"] = capped(label->text());
        if (label->textFormat() == Qt::PlainText
            || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()))) {
            QString shown = label->text();
            const int roomWidth = label->contentsRect().width() - 2 * label->margin();
            // The client's eliding label draws its text cut after a whole character, with "…".
            if (widget->inherits("ElidedLabel") && textAdvance(widget, shown) > roomWidth)
                shown = widget->fontMetrics().elidedText(shown, Qt::ElideRight, roomWidth);
            out["shownText"] = capped(shown);
            out["textWidth"] = textAdvance(widget, shown);
            out["textHeight"] = widget->fontMetrics().height() * (label->text().count(QLatin1Char('\n')) + 1);
            const QRect room
                = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
            out["room"] = rectObject(room.translated(widget->mapTo(widget->window(), QPoint(0, 0))));
            out["wordWrap"] = label->wordWrap();
        }
    } else if (auto *edit = qobject_cast<const QLineEdit *>(widget)) {
        out["text"] = capped(edit->text());
    } else if (auto *edit = qobject_cast<const QTextEdit *>(widget)) {
        out["text"] = capped(edit->toPlainText());
    } else if (auto *edit = qobject_cast<const QPlainTextEdit *>(widget)) {
        out["text"] = capped(edit->toPlainText());
    } else if (auto *combo = qobject_cast<const QComboBox *>(widget)) {
        out["text"] = capped(combo->currentText());
    } else if (auto *tabs = qobject_cast<const QTabWidget *>(widget)) {
        out["current"] = tabs->currentIndex();
    } else if (auto *stack = qobject_cast<const QStackedWidget *>(widget)) {
        out["current"] = stack->currentIndex();
    } else if (auto *bar = qobject_cast<const QTabBar *>(widget)) {
        out["current"] = bar->currentIndex();
        QJsonArray tabs;
        const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
        for (int i = 0; i < bar->count(); ++i) {
            const QStyleOptionTab option = TabBarLook::option(bar, i);
            QStyleOptionTab shown = option;
            shown.rect = bar->tabRect(i);
            const QRect textRect = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &shown, bar);
            tabs.append(QJsonObject { { "text", capped(bar->tabText(i)) },
                { "rect", rectObject(bar->tabRect(i).translated(origin)) }, { "shownText", capped(option.text) },
                { "textRect", rectObject(textRect.translated(origin)) },
                { "textWidth", textAdvance(widget, option.text) } });
        }
        out["tabs"] = tabs;
    }
    if (widget->hasFocus())
        out["focus"] = true;
    // The properties a style sheet draws by ("state", a button's "restore" ...).
    const QList<QByteArray> names = widget->dynamicPropertyNames();
    if (!names.isEmpty()) {
        QJsonObject properties;
        for (const QByteArray &name : names) {
            if (!name.startsWith("_q_"))
                properties[QString::fromLatin1(name)] = QJsonValue::fromVariant(widget->property(name.constData()));
        }
        out["properties"] = properties;
    }
    return out;
}

void describeChildren(const QWidget *parent, QJsonArray &widgets)
{
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget->isWindow())
            continue;
        widgets.append(describeWidget(widget));
        // A hidden widget's children are hidden with it.
        if (widget->isVisible())
            describeChildren(widget, widgets);
    }
}

QJsonArray windowStates(const QWidget *window)
{
    QJsonArray states;
    const Qt::WindowStates state = window->windowState();
    if (state & Qt::WindowMinimized)
        states.append("minimized");
    if (state & Qt::WindowMaximized)
        states.append("maximized");
    if (state & Qt::WindowFullScreen)
        states.append("fullscreen");
    if (window->isActiveWindow())
        states.append("active");
    return states;
}

QJsonObject describeWindow(const QWidget *window)
{
    QJsonObject out = describeWidget(window);
    out["title"] = capped(window->windowTitle());
    // The window's own id: Debian's Qt gives a window a new X window when it is shown again after its
    // stay-on-top hint changed, and the widget keeps the old id.
    const QWindow *native = window->windowHandle();
    out["winId"] = double(native && native->handle() ? native->winId() : window->internalWinId());
    out["owner"] = idOf(window->parentWidget() ? window->parentWidget()->window() : nullptr);
    out["modality"] = int(window->windowModality());
    out["states"] = windowStates(window);
    out["geometry"] = rectObject(window->geometry());
    out["minimumSize"] = QJsonObject { { "w", window->minimumWidth() }, { "h", window->minimumHeight() } };
    const QWindow *handle = window->windowHandle();
    out["dpr"] = handle ? handle->devicePixelRatio() : window->devicePixelRatioF();
    if (window->isVisible()) {
        QJsonArray widgets;
        describeChildren(window, widgets);
        out["widgets"] = widgets;
    }
    return out;
}

// The last presses, releases and keys the client took, and which window and widget took them: what a test that
// finds a click without its effect needs to know (did it arrive, and where).
class InputLog : public QObject
{
public:
    static InputLog &instance()
    {
        static InputLog log;
        return log;
    }
    QJsonArray entries() const { return m_entries; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseButtonDblClick && type != QEvent::KeyPress && type != QEvent::Close
            && !((type == QEvent::WindowBlocked || type == QEvent::WindowUnblocked) && watched->isWindowType()))
            return false;
        QJsonObject entry { { "type", int(type) }, { "class", QString::fromLatin1(watched->metaObject()->className()) },
            { "name", watched->objectName() }, { "window", watched->isWindowType() },
            { "spontaneous", event->spontaneous() }, { "seq", double(++m_count) } };
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
            || type == QEvent::MouseButtonDblClick) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            entry["x"] = mouse->globalPos().x();
            entry["y"] = mouse->globalPos().y();
        }
        if (watched->isWindowType())
            entry["winId"] = double(static_cast<QWindow *>(watched)->winId());
        m_entries.append(entry);
        while (m_entries.size() > 40)
            m_entries.removeFirst();
        return false;
    }

private:
    QJsonArray m_entries;
    qint64 m_count = 0;
};

QJsonObject snapshot()
{
    QJsonArray windows;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Qt's own helpers (the desktop widget, menus never shown) have no window of their own.
        if (!top->testAttribute(Qt::WA_WState_Created) && !top->isVisible())
            continue;
        windows.append(describeWindow(top));
    }
    // Windows inside windows: a widget given a native window of its own is one the window manager and the X
    // server see apart from its top-level.
    QJsonArray childWindows;
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (window->parent())
            childWindows.append(QJsonObject { { "name", window->objectName() }, { "visible", window->isVisible() },
                { "winId", double(window->handle() ? window->winId() : 0) } });
    }
    QJsonObject app;
    app["activeWindow"] = idOf(QApplication::activeWindow());
    app["activeModal"] = idOf(QApplication::activeModalWidget());
    app["activePopup"] = idOf(QApplication::activePopupWidget());
    app["focus"] = idOf(QApplication::focusWidget());
    app["mouseGrabber"] = idOf(QWidget::mouseGrabber());
    app["modalWindow"] = QGuiApplication::modalWindow() ? QGuiApplication::modalWindow()->objectName() : QString();
    return QJsonObject { { "windows", windows }, { "childWindows", childWindows }, { "app", app },
        { "input", InputLog::instance().entries() } };
}

// The widgets of type T in the shown windows that are shown themselves, each in its own window's list.
template <typename T>
QList<T *> shownInWindows()
{
    QList<T *> shown;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (T *widget : top->findChildren<T *>()) {
            if (widget->isVisible() && widget->window() == top)
                shown.append(widget);
        }
    }
    return shown;
}

// What a widget paints beside its text painted whole (see paintedtext.h), as the probe answers it.
QJsonObject paintedObject(QWidget *widget, const QString &text, const PaintedText &painted, bool isWhole)
{
    return QJsonObject { { "id", idOf(widget) }, { "name", widget->objectName() }, { "text", capped(text) },
        { "painted", rectObject(painted.painted) }, { "whole", rectObject(painted.whole) }, { "ratio", painted.ratio },
        { "advance", painted.advance }, { "isWhole", isWhole } };
}

// The one-line labels of plain text in the shown windows, each with what it paints and its text painted whole (see
// paintedtext.h): asked apart from the snapshot, since it paints them again.
QJsonObject paintedLabels()
{
    QJsonArray labels;
    for (QLabel *label : shownInWindows<QLabel>()) {
        if (label->text().isEmpty() || label->wordWrap() || label->text().contains(QLatin1Char('\n'))
            || !(label->textFormat() == Qt::PlainText
                || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()))))
            continue;
        const PaintedText painted = paintedText(label);
        labels.append(paintedObject(label, label->text(), painted, painted.isWhole()));
    }
    return QJsonObject { { "labels", labels } };
}

// The read-only text boxes of the shown windows (a chat's bubbles), each with the ink it paints and the ink of its
// document painted whole (see paintedtext.h).
QJsonObject paintedTextBoxes()
{
    QJsonArray boxes;
    for (QTextEdit *box : shownInWindows<QTextEdit>()) {
        if (!box->isReadOnly() || box->document()->isEmpty())
            continue;
        const PaintedText painted = paintedText(box);
        boxes.append(paintedObject(box, box->toPlainText(), painted, painted.isWholeDown() && painted.isWhole()));
    }
    return QJsonObject { { "boxes", boxes } };
}

class ProbeServer : public QObject
{
public:
    explicit ProbeServer(const QString &path)
    {
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(path);
        if (!m_server.listen(path))
            qWarning("probe: cannot listen on %s", qPrintable(path));
        QObject::connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

private:
    void serve(QLocalSocket *socket)
    {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            while (socket->canReadLine()) {
                const QByteArray request = socket->readLine().trimmed();
                QJsonObject answer;
                if (request == "snapshot")
                    answer = snapshot();
                else if (request == "painted")
                    answer = paintedLabels();
                else if (request == "boxes")
                    answer = paintedTextBoxes();
                else
                    answer["error"] = QString::fromLatin1("unknown request");
                socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
            }
        });
    }

    QLocalServer m_server;
};

void startProbe()
{
    const QString path = qEnvironmentVariable("TAVI_TEST_PROBE");
    // What the client starts runs without it.
    qunsetenv("LD_PRELOAD");
    if (path.isEmpty() || QFileInfo(QCoreApplication::applicationFilePath()).fileName() != "TaviStudent")
        return;
    // Once the event loop turns: the application is still being made here.
    QTimer::singleShot(0, qApp, [path] {
        new ProbeServer(path);
        qApp->installEventFilter(&InputLog::instance());
    });
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
