/*
 * Builds the teacher's classroom window: a menu column at the left, the courseware area in the
 * middle, and on the right a fixed-width column that stacks the user list, the chat and the tools.
 * The constructor makes each panel in a fixed order and wires its signals to the other panels and
 * to the global user-info and socket managers. Later steps rely on earlier ones: the center area
 * needs the menu, and the media and tool panels need the center area. initialLater must run once
 * the view sits inside its TitleView frame. clientOnline and clientOffline then switch the window
 * between live and disabled as the server connection comes and goes.
 */
#include "vrek/profession/teacherclassview.h"

#include "vrek/chat/chatview.h"
#include "vrek/container/userinfohash.h"
#include "vrek/course/centerview.h"
#include "vrek/course/latectrlmanager.h"
#include "vrek/mainmenu/menuview.h"
#include "vrek/maintool/padtcpmanager.h"
#include "vrek/maintool/toolview.h"
#include "vrek/media/panels/mediaview3.h"
#include "vrek/media/control/mediaviewinterface.h"
#include "vrek/message/ctrlmessage.h"
#include "vrek/message/tsprotocolanalysis.h"
#include "vrek/socketclientmanager.h"
#include "vrek/userinfo/userinfo.h"
#include "vrek/userinfo/userinfomanager.h"
#include "vrek/userinfo/userinfoview.h"
#include "vrek/utils/globalfunc.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/viewui/devicesetmini.h"
#include "vrek/viewui/logoutview.h"
#include "vrek/viewui/popup.h"
#include "vrek/viewui/tipwidget.h"
#include "vrek/window/titleview.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

// Each step uses panels made by the steps before it: centerInitial connects to m_menuView;
// mediaInitial needs the menu, the user list and m_centerView; toolInitial needs m_centerView;
// deviceInitial needs m_mediaView. A tip that arrives before tipInitial has run is dropped by
// slotShowTip.
TeacherClassView::TeacherClassView(QWidget *parent)
    : QWidget(parent)
{
    qInfo() << "parent:" << parent;
    buildForm();
    frameInitial();
    menuInitial();
    userInitial();
    chatInitial();
    centerInitial();
    logoutInitial();
    mediaInitial();
    toolInitial();
    deviceInitial();
    tipInitial();
    // Sized before the panels were there: the window still keeps room for them.
    sizeColumn();
}

TeacherClassView::~TeacherClassView()
{
    qInfo() << "";
    // The frames are windows of their own and take their panels with them.
    const QList<QObject *> parts { m_menuView, m_userInfoView, m_chatView, m_centerView, m_toolView, m_tipWidget,
        m_popUp, m_deviceSetMini, m_deviceTitle, m_logoutView, m_logoutTitle };
    // m_deviceSetMini and m_deviceTitle stay null when mediaInitial made no media panel, so each
    // part is checked before it is deleted.
    for (QObject *part : parts) {
        if (part)
            part->deleteLater();
    }
    MediaViewInterface::release(m_mediaView);
}

void TeacherClassView::buildForm()
{
    setObjectName("TeacherClassView");
    setWindowTitle("Form");
    // Only a starting size: frameInitial resizes the window straight after, to a share of the
    // screen.
    resize(667, 401);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    auto *contentLayout = new QHBoxLayout();
    contentLayout->setSpacing(0);
    verticalLayout->addLayout(contentLayout);

    m_leftLayout = new QHBoxLayout();
    m_centerLayout = new QHBoxLayout();
    m_rightWidget = new QWidget(this);
    m_rightWidget->setObjectName("rightWidget");
    // The stretch factors are 1, 15 and 3. sizeColumn later gives the right column a fixed width,
    // so the width that remains goes to the menu and the courseware area at about 1:15.
    contentLayout->addLayout(m_leftLayout, 1);
    contentLayout->addLayout(m_centerLayout, 15);
    contentLayout->addWidget(m_rightWidget, 3);

    auto *rightLayout = new QVBoxLayout(m_rightWidget);
    rightLayout->setSpacing(0);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_userLayout = new QVBoxLayout();
    m_chatLayout = new QVBoxLayout();
    m_toolLayout = new QVBoxLayout();
    // The user list and the chat share the right column's height equally. The tool row has no
    // stretch, so it gets only its own size once they have theirs.
    rightLayout->addLayout(m_userLayout, 10);
    rightLayout->addLayout(m_chatLayout, 10);
    rightLayout->addLayout(m_toolLayout);
}

// Takes 75% of the available width and 85% of the available height, but never less than the
// minimum size (plus 60 px of width). For example, an available area of 1920×1040 gives 1440×884.
void TeacherClassView::frameInitial()
{
    qDebug() << "frameInitial";
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a 1280×720 area is assumed, which gives a window of 960×612.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
    const int width = qMax(available.width() * 750 / 1000, minimumWidth() + 60);
    const int height = qMax(available.height() * 850 / 1000, minimumHeight());
    resize(width, height);
}

// The menu follows the lecturer going online and offline. Without g_userInfoManager the panel is
// still made, only without these updates.
void TeacherClassView::menuInitial()
{
    qDebug() << "menuInitial";
    m_menuView = new MenuView(this);
    m_leftLayout->addWidget(m_menuView);
    if (g_userInfoManager) {
        connect(g_userInfoManager, &UserInfoManager::signalLectInfoOnline, m_menuView, &MenuView::slotLectOnline);
        connect(g_userInfoManager, &UserInfoManager::signalLectInfoOffline, m_menuView, &MenuView::slotLectOffline);
    }
}

// The user list is filled from the full list, grows with late arrivals and loses users who go
// offline. With no user-info manager, the empty panel stays in place.
void TeacherClassView::userInitial()
{
    qDebug() << "userInitial";
    m_userInfoView = new UserInfoView(this);
    m_userLayout->addWidget(m_userInfoView);
    if (!g_userInfoManager)
        return;
    connect(
        g_userInfoManager, &UserInfoManager::signalUserInfoList, m_userInfoView, &UserInfoView::slotAddUserInfoList);
    connect(g_userInfoManager, &UserInfoManager::signalUserInfoLate, m_userInfoView, &UserInfoView::slotAddUserInfo);
    connect(
        g_userInfoManager, &UserInfoManager::signalUserInfoOffline, m_userInfoView, &UserInfoView::slotRemoveUserInfo);
}

void TeacherClassView::chatInitial()
{
    qDebug() << "chatInitial";
    m_chatView = new ChatView(this);
    m_chatLayout->addWidget(m_chatView);
    // The tip bar is made by a later step: the window's slot looks for it when a tip comes.
    connect(
        m_chatView, &ChatView::showMessageTip, this, qOverload<const QString &, uint>(&TeacherClassView::slotShowTip));
}

// Courseware tips go through the one-argument slotShowTip, so they are shown for
// TipWidget::defaultSeconds.
void TeacherClassView::centerInitial()
{
    qDebug() << "centerInitial";
    m_centerView = new CenterView(this);
    connect(m_centerView, &CenterView::signalCourseFileTip, this,
        qOverload<const QString &>(&TeacherClassView::slotShowTip));
    if (g_userInfoManager) {
        UserInfoManager *users = g_userInfoManager;
        connect(users, &UserInfoManager::signalLectIdFirst, m_centerView, &CenterView::slotSendLateStart);
        connect(users, &UserInfoManager::signalLectInfoOnline, m_centerView, &CenterView::slotLectOnline);
        connect(users, &UserInfoManager::signalLectInfoOffline, m_centerView, &CenterView::slotLectOffline);
    }
    // The menu's page choice drives the center page, and the center's UI type drives the menu
    // back. Both need m_menuView, which menuInitial made earlier.
    connect(m_menuView, &MenuView::signalCenterPageChange, m_centerView, &CenterView::slotPageChange);
    connect(m_centerView, &CenterView::signalChangeUIType, m_menuView, &MenuView::slotChangeUIType);
    // A late student reported by the courseware area goes to sendLateState, which brings every
    // panel up to date for that student.
    connect(m_centerView, &CenterView::signalSendStatusLate, this, &TeacherClassView::sendLateState);
    m_centerLayout->addWidget(m_centerView);
}

// The leave question, made to fit g_classType, gets its own parentless frame. Closing or logging
// out only closes that frame; initialLater adds the link from logout to closing the class window.
void TeacherClassView::logoutInitial()
{
    qDebug() << "logoutInitial";
    m_logoutView = LogoutView::makeLeaveQuestion(g_classType);
    m_logoutTitle = new TitleView(m_logoutView, QStringLiteral("Vantrel"), logoutTitleFlags);
    connect(m_logoutView, &LogoutView::signalClose, m_logoutTitle, &QWidget::close);
    connect(m_logoutView, &LogoutView::signalLogout, m_logoutTitle, &QWidget::close);
}

// Only g_classType 5 gets a media panel. In every other case m_mediaView stays null, and
// deviceInitial, initialLater, sendLateState, clientOffline and closeEvent skip all media work.
void TeacherClassView::mediaInitial()
{
    qDebug() << "mediaInitial";
    // A panel a test hands in takes the place of the meeting's.
    if (MediaViewInterface *panel = MediaViewInterface::made()) {
        m_mediaView = panel;
        return;
    }
    if (g_classType != 5) {
        qWarning() << "classType unknown error! classType:" << g_classType;
        return;
    }
    // Meetings push and pull on the second stream server of the classroom login reply.
    g_mediaHost = g_webrtcHost;
    // WebRtcStreamEngine::startParameters reads g_mediaHost and g_mediaPort. They are set here,
    // before any push can start.
    g_mediaPort = g_webrtcPort;
    auto *media = new MediaView3(this);
    if (g_userInfoManager) {
        connect(g_userInfoManager, &UserInfoManager::signalUserIdOnline, media, &MediaView3::userOnline);
        connect(g_userInfoManager, &UserInfoManager::signalUserIdOffline, media, &MediaView3::userOffline);
        connect(g_userInfoManager, &UserInfoManager::signalLectIdOffline, media, &MediaView3::stopAllPullStream);
    }
    connect(m_menuView, &MenuView::signalStartOrStopClass, media, &MediaView3::startOpenIn);
    connect(m_userInfoView, &UserInfoView::signalSendAVRequest, media, &MediaView3::startPullStreamIn);
    connect(
        media, &MediaView3::messageBoxTipOut, this, qOverload<const QString &, uint>(&TeacherClassView::slotShowTip));
    connect(media, &MediaView3::classesBeginOrEndOut, m_menuView, &MenuView::slotClassesBeginOrEndIn);
    connect(media, &MediaView3::onCameraBtnChangedOut, m_userInfoView, &UserInfoView::slotCameraButtonChanged);
    // Only when the current user is the lecturer may the media panel enable or disable the camera
    // button in the user list.
    if (GlobalFunc::isCurrentUserLect())
        connect(media, &MediaView3::setCameraBtnStateOut, m_userInfoView, &UserInfoView::slotCameraButtonEnable);
    // The meeting shows on the courseware area's meeting page.
    m_centerView->addMediaWidget(media);
    m_mediaView = media;
}

// PowerPoint messages flow both ways between the pad TCP server and the courseware area, and the
// pad's tips go to the tip bar.
void TeacherClassView::toolInitial()
{
    qDebug() << "toolInitial";
    m_toolView = new ToolView(this);
    PadTcpManager *pad = m_toolView->getPadTcpManager();
    connect(pad, &PadTcpManager::readPPtMessageOut, m_centerView, &CenterView::signalReadPPtCourseMessage);
    connect(m_centerView, &CenterView::signalSendPPtMessageOut, pad, &PadTcpManager::sendPPtMessageIn);
    connect(pad, &PadTcpManager::padTipOut, this, qOverload<const QString &>(&TeacherClassView::slotShowTip));
    // The server starts listening during construction, before the window has been shown.
    pad->startTcpServer();
    m_toolLayout->addWidget(m_toolView);
}

void TeacherClassView::deviceInitial()
{
    qDebug() << "deviceInitial";
    // Without a media panel there is no push to hand the devices to, and nobody to answer for.
    if (!m_mediaView)
        return;
    // The device check is handed the media panel's push-stream interface, so what it sets up is
    // what the push uses. Its frame is a separate window; initialLater makes the class frame its
    // owner.
    m_deviceSetMini = new DeviceSetMini(m_mediaView->getPushStreamInterface());
    m_deviceTitle = new TitleView(m_deviceSetMini, QStringLiteral("设备检测"), deviceTitleFlags);
    if (g_userInfoManager)
        connect(
            g_userInfoManager, &UserInfoManager::signalLectIdFirst, m_deviceSetMini, &DeviceSetMini::slotLectIdFirst);
    connect(m_deviceSetMini, &DeviceSetMini::signalCameraButtonEnable, m_userInfoView,
        &UserInfoView::slotCameraButtonEnable);
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::readDeviceMessage, m_deviceSetMini,
            &DeviceSetMini::slotReadDeviceMsg);
}

// The tip bar stays hidden until a tip arrives. resizeEvent keeps it centred at the top. The
// pop-up has no parent and goes in the destructor.
void TeacherClassView::tipInitial()
{
    qDebug() << "tipInitial";
    m_tipWidget = new TipWidget(this);
    m_tipWidget->hide();
    m_popUp = new PopUp();
}

// Must be called after the view has been placed in its TitleView, because the frame is found
// through parentWidget(); showClassWindow does it in that order. If the parent is not a TitleView,
// the logout-to-close link and the box owners are left unset.
void TeacherClassView::initialLater()
{
    qInfo() << "classType:" << g_classType;
    if (m_mediaView)
        m_mediaView->initialLater();
    m_centerView->initialLater();
    m_titleView = qobject_cast<TitleView *>(parentWidget());
    if (m_titleView) {
        connect(m_logoutView, &LogoutView::signalLogout, m_titleView, &QWidget::close);
        // The frame's custom close does not close the class window. It shows the leave question
        // instead, and that question's logout then closes the class frame.
        connect(m_titleView, &TitleView::signalCustomClose, m_logoutTitle, qOverload<>(&TitleView::show));
        // The window's own boxes: kept above it by any window manager, blocking it alone.
        m_logoutTitle->setOwner(m_titleView);
        if (m_deviceTitle)
            m_deviceTitle->setOwner(m_titleView);
    } else {
        qWarning() << "SchoolClassView::initialLater titleView is null!";
    }
    // The device panel is realised once, hidden: its window is made and never mapped. Shown and hidden at once
    // instead, it would be mapped all the same by a window manager that handles the map after the withdrawal (an
    // empty modal frame over the lesson for good).
    if (m_deviceTitle)
        m_deviceTitle->realise();
}

// Each panel first sends the late student its current state. Then a LateEnd control message is
// forwarded to that student alone. If the message cannot be encoded, the end is not sent.
void TeacherClassView::sendLateState(QString userId)
{
    qInfo() << "uid:" << userId;
    m_centerView->sendCourseLate(userId);
    m_menuView->sendLateState(userId);
    m_toolView->sendLateState(userId);
    if (m_mediaView)
        m_mediaView->sendLateState(userId);
    m_chatView->sendLateState(userId);
    CtrlMessage message;
    message.setCtType(LateCtrlManager::LateEnd);
    message.setPersonId(g_userId);
    QString text;
    if (!TSProtocolAnalysis::sendCtrlMessage(message, text))
        return;
    if (g_socketClientManager)
        g_socketClientManager->sendServerForwardPersonal(userId, "0", text);
}

// Ignored until tipInitial has made the tip bar.
void TeacherClassView::slotShowTip(const QString &text, uint time)
{
    if (m_tipWidget)
        m_tipWidget->showTip(text, time);
}

void TeacherClassView::slotShowTip(const QString &text)
{
    slotShowTip(text, TipWidget::defaultSeconds);
}

void TeacherClassView::classesBeginOrEndIn(bool showStart, bool enabled, const QString &text)
{
    Q_UNUSED(showStart)
    Q_UNUSED(enabled)
    Q_UNUSED(text)
}

void TeacherClassView::onRecordStartIn() { }

// Recentres the tip bar horizontally at the top. For example, with a width of 1440 and a tip of
// 400 it goes to x = 520.
void TeacherClassView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    sizeColumn();
    if (m_tipWidget)
        m_tipWidget->move((width() - m_tipWidget->width()) / 2, 0);
}

// The right column is fixed at 20% of the whole screen's width, not of the available width: a
// 1920-pixel screen gives 384. With no screen, the window's own width is used.
void TeacherClassView::sizeColumn()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : width();
    m_rightWidget->setFixedWidth(screenWidth * 200 / 1000);
    // The meeting panel and the chat's rows fix what the window takes at the least.
    setMinimumSize(layout()->totalMinimumSize());
}

// Undoes clientOffline: it asks the server for the user list again, returns the courseware area to
// its default view with a cleared course state, restores the menu and enables the window again.
void TeacherClassView::clientOnline()
{
    qInfo() << "userId:" << g_userId;
    if (g_socketClientManager)
        g_socketClientManager->sendUserRequest();
    m_centerView->openDefaultViewLocal();
    m_centerView->clearCourseState();
    m_menuView->restoreState();
    setEnabled(true);
}

// Called when the class is left or the connection drops. It resets every user's state, stops the
// lecturer's push and all pulls, empties the user list, pauses video and disables the window until
// clientOnline.
void TeacherClassView::clientOffline()
{
    qInfo() << "userId:" << g_userId;
    g_userInfoHash.resetAllUserState();
    // The list lives for the run: kept, this meeting's host would head the next lesson's teachers.
    g_teacherList.clear();
    if (m_mediaView) {
        m_mediaView->stopPushStreamLect();
        m_mediaView->stopAllPullStream();
    }
    m_userInfoView->slotResetUserInfoView();
    m_centerView->setCourseEnable(true);
    m_centerView->pauseVideo();
    setEnabled(false);
}

// The course is saved before signalCloseOut. ZephApplication connects that signal to
// slotMainCloseIn, which tears the window down.
void TeacherClassView::closeEvent(QCloseEvent *event)
{
    qInfo() << "event:" << event;
    // Without the connection nobody hears the push end.
    if (m_mediaView && g_socketClientManager && g_socketClientManager->isConnected())
        m_mediaView->stopPushStreamLect();
    m_centerView->saveCurrentCourse();
    emit signalCloseOut();
    QWidget::closeEvent(event);
}
