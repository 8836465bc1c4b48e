/*
 * Builds the class bar's buttons in code, gives them their texts and icons, and picks which ones
 * are visible from the class type and whether the user is the lecturer. The three page buttons are
 * checkable and exclusive. Checking one emits a page index, and on the lecturer's side also sends
 * a page-change control message to the class. The hand-control button keeps its state in the
 * "enable" property ("1" allowed, "0" forbidden); `restoreState` and `sendLateState` read that
 * property to tell the class, or one late joiner, the current state. The student's hand button
 * forwards "<userId>@1" while it is held and "<userId>@0" when it is let go.
 */
#include "vrek/mainmenu/menuview.h"

#include "vrek/message/ctrlmessage.h"
#include "vrek/message/tsprotocolanalysis.h"
#include "vrek/socketclientmanager.h"
#include "vrek/utils/globalfunc.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/viewui/menubutton.h"

#include <QDebug>
#include <QIcon>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
// The icon paths as the bar has always named them, most without a slash after the colon.
const char *const videoIcon = ":/vrek/image/menuview/video01.png";
const char *const courseIcon = ":vrek/image/menuview/course01.png";
const char *const painterIcon = ":vrek/image/menuview/painter01.png";
const char *const answerIcon = ":vrek/image/menuview/answer01.png";
const char *const handUpIcon = ":vrek/image/menuview/handup01.png";
const char *const handForbiddenIcon = ":vrek/image/menuview/handup02.png";
const char *const rollCallIcon = ":vrek/image/menuview/rollcall01.png";
const char *const startIcon = ":vrek/image/menuview/start01.png";
const char *const runningIcon = ":vrek/image/menuview/start02.png";

// Forward kinds: "3" hand-up, "0" a classroom text.
const char *const handForwardType = "3";
const char *const textForwardType = "0";
// Hand-up data: the lecturer allows ("2") or forbids ("3") raising hands.
const char *const handsAllowed = "2";
const char *const handsForbidden = "3";
const char *const enableProperty = "enable";
// The control message kind of a page change.
constexpr quint32 pageCtrlType = 2;
} // namespace

MenuView::MenuView(QWidget *parent)
    : QWidget(parent)
{
    // `buildForm` must run first, because `initial` uses the button pointers that it fills in.
    buildForm();
    initial();
}

MenuView::~MenuView() = default;

void MenuView::buildForm()
{
    setObjectName("MenuView");
    setWindowTitle("Form");
    resize(200, 600);
    auto *menuLayout = new QVBoxLayout(this);
    menuLayout->setObjectName("menuLayout");
    menuLayout->setSpacing(10);
    // The bar is 80 wide at every resolution: margins that grew with the font resolution would leave its buttons
    // less room than their texts take.
    menuLayout->setContentsMargins(barMargin, barMargin, barMargin, barMargin);
    m_pageLayout = new QVBoxLayout();
    m_pageLayout->setObjectName("pageLayout");
    m_pageLayout->setSpacing(10);
    // Each button is parented to the bar, so the bar deletes them.
    auto button = [this](const char *name) {
        auto *made = new MenuButton(this);
        made->setObjectName(name);
        return made;
    };
    m_videoButton = button("videoButton");
    m_courseButton = button("courseButton");
    m_painterButton = button("painterButton");
    for (MenuButton *page : { m_videoButton, m_courseButton, m_painterButton }) {
        page->setCheckable(true);
        // Auto-exclusive works among checkable buttons with the same parent. Of the buttons made
        // here, only these three are made checkable, so checking one unchecks whichever other page
        // was checked.
        page->setAutoExclusive(true);
        m_pageLayout->addWidget(page);
    }
    // The page buttons get their own layout so that `setPageButtonsEnabled` can walk exactly them.
    menuLayout->addLayout(m_pageLayout);
    m_answerButton = button("answerButton");
    m_handControlButton = button("handControlButton");
    m_handupButton = button("handupButton");
    m_rollcallButton = button("rollcallButton");
    m_startButton = button("startButton");
    for (MenuButton *other : { m_answerButton, m_handControlButton, m_handupButton, m_rollcallButton })
        menuLayout->addWidget(other);
    // The expanding spacer pushes the start button to the bottom of the bar.
    menuLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    menuLayout->addWidget(m_startButton);
}

void MenuView::initial()
{
    // Pairs each button with its first text and icon. The hand-control and hand-up buttons start
    // with the same text and icon.
    const struct
    {
        MenuButton *button;
        const char *text;
        const char *icon;
    } looks[] = {
        { m_videoButton, "视频", videoIcon },
        { m_courseButton, "课件", courseIcon },
        { m_painterButton, "白板", painterIcon },
        { m_answerButton, "答题", answerIcon },
        { m_handControlButton, "举手", handUpIcon },
        { m_handupButton, "举手", handUpIcon },
        { m_rollcallButton, "点名", rollCallIcon },
        { m_startButton, "开始会议", startIcon },
    };
    for (const auto &look : looks) {
        look.button->setButtonText(QString::fromUtf8(look.text));
        look.button->setIcon(QIcon(QString::fromLatin1(look.icon)));
    }
    setFixedWidth(barWidth);

    // Hand control starts as allowed.
    m_handControlButton->setProperty(enableProperty, "1");
    for (MenuButton *page : { m_videoButton, m_courseButton, m_painterButton })
        connect(page, &QAbstractButton::toggled, this, &MenuView::slotButtonToggled);
    for (MenuButton *clicked : { m_answerButton, m_handControlButton, m_rollcallButton, m_startButton })
        connect(clicked, &QAbstractButton::clicked, this, &MenuView::slotButtonClicked);
    // Pressed and released are used instead of clicked, so the hand counts as raised only while
    // the button is held down.
    connect(m_handupButton, &QAbstractButton::pressed, this, &MenuView::slotButtonPressed);
    connect(m_handupButton, &QAbstractButton::released, this, &MenuView::slotButtonReleased);
    // Connected only if the socket manager already exists when the bar is built.
    if (g_socketClientManager) {
        connect(g_socketClientManager, &SocketClientManager::signalHandUpLock, this, &MenuView::slotSetHandUpLock);
        connect(g_socketClientManager, &SocketClientManager::signalEndClass, this, &MenuView::slotEndClass);
    }
    setVisibility();
}

void MenuView::setVisibility()
{
    const bool lect = GlobalFunc::isCurrentUserLect();
    QList<MenuButton *> shown;
    // Class type 5 shows the three page buttons, plus the start button for the lecturer. Otherwise
    // the lecturer gets course, painter, answer, hand control and roll call, and everyone else
    // gets course, painter and hand-up.
    if (g_classType == 5) {
        shown = { m_videoButton, m_courseButton, m_painterButton };
        if (lect)
            shown << m_startButton;
    } else if (lect) {
        shown = { m_courseButton, m_painterButton, m_answerButton, m_handControlButton, m_rollcallButton };
    } else {
        shown = { m_courseButton, m_painterButton, m_handupButton };
    }
    // Every button is set explicitly, so any button not in the chosen list is hidden.
    for (MenuButton *button : { m_videoButton, m_courseButton, m_painterButton, m_answerButton, m_handControlButton,
             m_handupButton, m_rollcallButton, m_startButton })
        button->setVisible(shown.contains(button));
}

QString MenuView::pageMessage() const
{
    CtrlMessage message;
    message.setCtType(pageCtrlType);
    message.setUiCtrlType(quint32(m_pageType));
    message.setPersonId(g_userId);
    QString text;
    // An empty text tells callers that nothing should be sent.
    if (!TSProtocolAnalysis::sendCtrlMessage(message, text))
        return QString();
    return text;
}

void MenuView::sendHandForward(const QString &data)
{
    if (g_socketClientManager)
        g_socketClientManager->sendServerForwardSchoolClass(handForwardType, data);
}

void MenuView::sendHandForwardPersonal(const QString &userId, const QString &data)
{
    if (g_socketClientManager)
        g_socketClientManager->sendServerForwardPersonal(userId, handForwardType, data);
}

void MenuView::slotButtonToggled(bool on)
{
    // Switching pages fires `toggled` on both the old and the new button. Acting only on the
    // checked one gives one page change per switch.
    if (!on)
        return;
    QObject *button = sender();
    qInfo() << "sender:" << button;
    // The emitted index is not the `PageType`: course 0, painter 1, video 2. So the video button
    // sets `m_pageType` to 3 but emits 2.
    int page = -1;
    if (button == m_videoButton) {
        m_pageType = PageVideo;
        page = 2;
    } else if (button == m_courseButton) {
        m_pageType = PageCourse;
        page = 0;
    } else if (button == m_painterButton) {
        m_pageType = PagePainter;
        page = 1;
    }
    if (page >= 0)
        emit signalCenterPageChange(page);
    // Students only switch locally; only the lecturer tells the class.
    if (!GlobalFunc::isCurrentUserLect())
        return;
    const QString text = pageMessage();
    if (!text.isEmpty() && g_socketClientManager)
        g_socketClientManager->sendServerForwardSchoolClass(textForwardType, text);
}

void MenuView::slotButtonClicked()
{
    QObject *button = sender();
    qInfo() << "sender:" << button;
    if (button == m_answerButton) {
        emit signalAnswerButtonClicked();
    } else if (button == m_handControlButton) {
        const QString enable = m_handControlButton->property(enableProperty).toString();
        // "1" switches to forbidden: the property becomes "0", the icon and text change, "3" goes
        // to the class, and `signalHandDisable` is emitted. "0" switches back and sends "2". Any
        // other value is only logged.
        if (enable == QLatin1String("1")) {
            m_handControlButton->setProperty(enableProperty, "0");
            m_handControlButton->setIcon(QIcon(QString::fromLatin1(handForbiddenIcon)));
            m_handControlButton->setButtonText(QStringLiteral("禁止举手"));
            sendHandForward(handsForbidden);
            emit signalHandDisable();
        } else if (enable == QLatin1String("0")) {
            m_handControlButton->setProperty(enableProperty, "1");
            m_handControlButton->setIcon(QIcon(QString::fromLatin1(handUpIcon)));
            m_handControlButton->setButtonText(QStringLiteral("举手"));
            sendHandForward(handsAllowed);
        } else {
            qWarning() << "unknow handControl property" << enable;
        }
    } else if (button == m_rollcallButton) {
        emit signalRollCallButtonClicked();
    } else if (button == m_startButton) {
        emit signalStartOrStopClass();
    }
}

void MenuView::slotButtonPressed()
{
    qInfo() << "sender:" << sender();
    if (sender() != m_handupButton)
        return;
    emit signalHandButtonChanged(g_userId, true);
    // For user id "42" the class receives "42@1".
    sendHandForward(g_userId + QStringLiteral("@1"));
}

void MenuView::slotButtonReleased()
{
    qInfo() << "sender:" << sender();
    if (sender() != m_handupButton)
        return;
    emit signalHandButtonChanged(g_userId, false);
    sendHandForward(g_userId + QStringLiteral("@0"));
}

void MenuView::slotSetHandUpLock(bool locked)
{
    // Locking disables the student's hand button and emits `signalHandDisable`. Unlocking
    // re-enables it without any signal.
    if (locked) {
        m_handupButton->setButtonText(QStringLiteral("禁止举手"));
        m_handupButton->setIcon(QIcon(QString::fromLatin1(handForbiddenIcon)));
        m_handupButton->setEnabled(false);
        emit signalHandDisable();
    } else {
        m_handupButton->setButtonText(QStringLiteral("举手"));
        m_handupButton->setIcon(QIcon(QString::fromLatin1(handUpIcon)));
        m_handupButton->setEnabled(true);
    }
}

// `setChecked` fires `toggled`, so this also emits the page change and, for a lecturer, sends the
// page message. Checking a button that is already checked fires nothing.
void MenuView::slotChangeUIType(int type)
{
    switch (type) {
    case PageCourse:
        m_courseButton->setChecked(true);
        break;
    case PagePainter:
        m_painterButton->setChecked(true);
        break;
    case PageVideo:
        m_videoButton->setChecked(true);
        break;
    default:
        break;
    }
}

void MenuView::slotClassesBeginOrEndIn(bool first, bool enabled, QString text)
{
    Q_UNUSED(text)
    if (first) {
        m_startButton->setButtonText(QStringLiteral("开始会议"));
        m_startButton->setIcon(QIcon(QString::fromLatin1(startIcon)));
    } else {
        m_startButton->setButtonText(QStringLiteral("结束会议"));
        m_startButton->setIcon(QIcon(QString::fromLatin1(runningIcon)));
    }
    m_startButton->setEnabled(enabled);
}

void MenuView::checkStartPage()
{
    // As with `slotChangeUIType`, this runs `slotButtonToggled` unless the button was already
    // checked.
    if (g_classType == 5)
        m_videoButton->setChecked(true);
    else
        m_courseButton->setChecked(true);
}

void MenuView::slotEndClass()
{
    checkStartPage();
}

void MenuView::restoreState()
{
    checkStartPage();
    // For class type 5 or a non-lecturer, only the page is reset. The lecturer also resends the
    // hand state to the whole class.
    if (g_classType == 5 || !GlobalFunc::isCurrentUserLect())
        return;
    const QString enable = m_handControlButton->property(enableProperty).toString();
    if (enable == QLatin1String("1"))
        sendHandForward(handsAllowed);
    else if (enable == QLatin1String("0"))
        sendHandForward(handsForbidden);
}

void MenuView::sendLateState(QString userId)
{
    // The hand state goes first, then the current page, both to this user alone. This runs
    // whatever the local user's role.
    const QString enable = m_handControlButton->property(enableProperty).toString();
    if (enable == QLatin1String("1"))
        sendHandForwardPersonal(userId, handsAllowed);
    else if (enable == QLatin1String("0"))
        sendHandForwardPersonal(userId, handsForbidden);
    const QString text = pageMessage();
    if (!text.isEmpty() && g_socketClientManager)
        g_socketClientManager->sendServerForwardPersonal(userId, textForwardType, text);
}

void MenuView::setPageButtonsEnabled(bool enabled)
{
    // Layout items without a widget, such as spacers, are skipped.
    for (int i = 0; i < m_pageLayout->count(); ++i) {
        if (QWidget *widget = m_pageLayout->itemAt(i)->widget())
            widget->setEnabled(enabled);
    }
}

void MenuView::slotLectOnline(UserInfo userInfo)
{
    Q_UNUSED(userInfo)
    // The lecturer drives the pages while present.
    if (!GlobalFunc::isCurrentUserLect())
        setPageButtonsEnabled(false);
}

void MenuView::slotLectOffline(UserInfo userInfo)
{
    Q_UNUSED(userInfo)
    if (GlobalFunc::isCurrentUserLect())
        return;
    // When the lecturer leaves, students get the page buttons back and return to the start page.
    setPageButtonsEnabled(true);
    checkStartPage();
}

void MenuView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(235, 239, 248), 1));
    painter.setBrush(QColor(235, 239, 248));
    // Drawing to width − 1 and height − 1 keeps the one-pixel border inside the widget. The base
    // paint runs after the fill.
    painter.drawRect(0, 0, width() - 1, height() - 1);
    painter.end();
    QWidget::paintEvent(event);
}
