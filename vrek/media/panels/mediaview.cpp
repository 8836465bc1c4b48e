/*
 * A video panel for the class with a start/stop button, microphone and speaker controls and a
 * full-screen toggle. The widgets are built in code, and a StreamMediaManager is created whose
 * result signals drive what the panel shows. The panel also passes its interface calls on to that
 * manager. For the lecturer, setPushStreamState acts as a small state machine: PSS1 starts the
 * push, PSS3 stops it, and pushStreamResultIn moves it on to PSS2 or PSSStopped. The picture area
 * holds either a default picture or the video view; m_classState records which belongs there, and
 * m_isFullScreen decides whether it goes into the full-screen window or the panel layout.
 */
#include "vrek/media/panels/mediaview.h"

#include "platform/soundcontrol/soundcontrol.h"
#include "vrek/container/userinfohash.h"
#include "vrek/media/panels/defaultview.h"
#include "vrek/media/panels/panelaudiodevice.h"
#include "vrek/media/control/streammediamanager.h"
#include "vrek/media/panels/videoview.h"
#include "vrek/media/panels/videoviewfull.h"
#include "vrek/socketclientmanager.h"
#include "vrek/userinfo/userinfo.h"
#include "vrek/utils/globalfunc.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/window/titleview.h"

#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QVBoxLayout>

MediaView::MediaView(const unsigned int h, QWidget *parent)
    : QWidget(parent)
    , m_isLect(GlobalFunc::isCurrentUserLect())
    , m_userId(g_userId)
    , m_sound(SoundControl::create())
{
    qInfo() << "h:" << h << "parent:" << parent;
    buildForm();
    // If the resource cannot be opened, the panel keeps its default style and construction goes
    // on.
    QFile styleSheet(QStringLiteral(":/vrek/qss/mediaview.qss"));
    if (styleSheet.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    // The steps after buildForm rely on the widgets it made: initial adds the default picture to
    // m_topLayout, audioInitial wires the buttons and sliders, and uiInitial connects or hides
    // m_startOpen.
    initial();
    strInitial();
    audioInitial();
    streamInitial();
    fullInitial(h);
    uiInitial();
}

MediaView::~MediaView()
{
    qInfo() << "MediaView::~MediaView";
    // The controller's last reports must not reach a half-destroyed panel.
    disconnect(m_manager, nullptr, this, nullptr);
    // The connections were cut on the line above, so deleting the manager here sends nothing back
    // into this panel.
    delete m_manager;
    // B belongs to the full-screen window once it was shown there, to nobody before.
    if (!m_defaultB->parent())
        delete m_defaultB;
    delete m_fullTitle;
}

void MediaView::buildForm()
{
    setObjectName(QStringLiteral("MediaView"));
    setWindowTitle(QStringLiteral("MediaView"));
    resize(477, 300);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_topLayout = new QVBoxLayout();
    m_topLayout->setObjectName(QStringLiteral("topLayout"));
    m_topLayout->setSpacing(0);
    // The picture area gets seven parts of the height and the button bar one.
    verticalLayout->addLayout(m_topLayout, 7);
    m_buttonWidget = new QWidget(this);
    m_buttonWidget->setObjectName(QStringLiteral("buttonWidget"));
    verticalLayout->addWidget(m_buttonWidget, 1);

    auto *horizontalLayout = new QHBoxLayout(m_buttonWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_startOpen = new QPushButton(m_buttonWidget);
    m_startOpen->setObjectName(QStringLiteral("startOpen"));
    m_micBtn = new QPushButton(m_buttonWidget);
    m_micBtn->setObjectName(QStringLiteral("micBtn"));
    m_micBtn->setCheckable(true);
    m_micSlider = new QSlider(Qt::Horizontal, m_buttonWidget);
    m_micSlider->setObjectName(QStringLiteral("micSlider"));
    // Both sliders run from 0 to 80; these values become m_micVolume and m_spkVolume through the
    // valueChanged slots.
    m_micSlider->setRange(0, 80);
    m_spkBtn = new QPushButton(m_buttonWidget);
    m_spkBtn->setObjectName(QStringLiteral("spkBtn"));
    m_spkBtn->setCheckable(true);
    m_spkSlider = new QSlider(Qt::Horizontal, m_buttonWidget);
    m_spkSlider->setObjectName(QStringLiteral("spkSlider"));
    m_spkSlider->setRange(0, 80);
    m_fullScreen = new QPushButton(m_buttonWidget);
    m_fullScreen->setObjectName(QStringLiteral("fullScreen"));
    horizontalLayout->addWidget(m_startOpen, 1);
    horizontalLayout->addWidget(m_micBtn, 0);
    horizontalLayout->addWidget(m_micSlider, 1);
    horizontalLayout->addWidget(m_spkBtn, 0);
    horizontalLayout->addWidget(m_spkSlider, 1);
    horizontalLayout->addWidget(m_fullScreen, 1);
}

void MediaView::initial()
{
    // A stays in the panel layout, while B is only ever handed to the full-screen window.
    // m_classState 1 means the default picture belongs in the picture area, and 0 means the video
    // does.
    m_defaultA = new DefaultView(defaultPicture());
    m_topLayout->addWidget(m_defaultA);
    m_defaultA->show();
    m_defaultB = new DefaultView(defaultPicture());
    m_defaultB->hide();
    m_micOn = false;
    m_spkOn = false;
    m_micVolume = 0;
    m_spkVolume = 0;
    m_classState = 1;
    m_isFullScreen = 0;
}

void MediaView::strInitial()
{
    // Button labels for the lecturer's four states: ready to start, starting, ready to end, and
    // closing.
    m_startText = QStringLiteral("点击上课");
    m_startingText = QStringLiteral("正在启动");
    m_stopText = QStringLiteral("点击下课");
    m_stoppingText = QStringLiteral("正在关闭");
}

void MediaView::audioInitial()
{
    m_microphone
        = std::make_unique<PanelAudioDevice>(PanelAudioDevice::Microphone, m_sound.get(), m_micBtn, m_micSlider);
    m_speaker = std::make_unique<PanelAudioDevice>(PanelAudioDevice::Speaker, m_sound.get(), m_spkBtn, m_spkSlider);
    // Without a sound control the controls stay as they are.
    m_microphone->setUp(m_micOn, m_micVolume);
    m_speaker->setUp(m_spkOn, m_spkVolume);
    // Connected after the sliders were set, so the start values raise no tip.
    connect(m_micBtn, &QPushButton::clicked, this, &MediaView::openMicrophoneIn);
    connect(m_micSlider, &QSlider::valueChanged, this, &MediaView::micValueChangedIn);
    connect(m_spkBtn, &QPushButton::clicked, this, &MediaView::openSpeakerIn);
    connect(m_spkSlider, &QSlider::valueChanged, this, &MediaView::spkValueChangedIn);
}

void MediaView::streamInitial()
{
    m_manager = new StreamMediaManager(m_userId, GlobalEnum::GroupType(g_classType), this);
    // The global receives the id as it is at construction; a later change inside the manager does
    // not reach it.
    g_pushStreamId = m_manager->getPushStreamId();
    connect(m_manager, &StreamMediaManager::showMainVideoImageOut, this, &MediaView::showMainVideoImage);
    connect(m_manager, &StreamMediaManager::showSubVideoImageOut, this, &MediaView::showSubVideoImage);
    connect(m_manager, &StreamMediaManager::pushStreamResultOut, this, &MediaView::pushStreamResultIn);
    connect(m_manager, &StreamMediaManager::pullStreamResultOut, this, &MediaView::pullStreamResultIn);
    // Socket messages reach the manager only if the socket client already exists when the panel is
    // built.
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::readStreamMediaMessage, m_manager,
            &StreamMediaManager::readSocketMessageIn);
    connect(m_manager, &StreamMediaManager::videoQualityChangedOut, this, &MediaView::videoQualityChangedOut);
}

void MediaView::fullInitial(unsigned int h)
{
    m_videoFull = new VideoViewFull(int(h));
    // m_fullTitle is the frame's title bar; its close signal is the only path back from full
    // screen.
    m_fullTitle = m_videoFull->makeFrame(fullTitleFlags);
    connect(m_fullScreen, &QPushButton::clicked, this, &MediaView::showFullVideoIn);
    connect(m_fullTitle, &TitleView::signalClose, this, &MediaView::hideFullVideoIn);
}

void MediaView::uiInitial()
{
    // Only the lecturer can start a class from this panel; for everyone else the button is hidden
    // and never connected.
    if (m_isLect)
        connect(m_startOpen, &QPushButton::clicked, this, &MediaView::startOpenIn);
    else
        m_startOpen->hide();
    m_videoView = new VideoView(this);
    m_videoView->setDefaultImage();
    m_videoView->hide();
    // For the lecturer this sets the button to its start label; for other users it only records
    // the state.
    setPushStreamState(GlobalEnum::PSS0);
}

// MediaViewInterface

void MediaView::initialLater()
{
    qInfo() << "MediaView::initialLater";
}

GlobalEnum::PushStreamState MediaView::getPushStreamState()
{
    return m_pushStreamState;
}

void MediaView::stopAllPullStream()
{
    m_manager->stopAllPullStream();
    // The flag resets m_classState to 1, so a later switch to full screen shows picture B instead
    // of the video.
    setDefaultImage(true);
}

void MediaView::stopPullStream(const QString &userId)
{
    m_manager->stopPullStream(userId);
}

PushStreamInterface *MediaView::getPushStreamInterface()
{
    return m_manager;
}

void MediaView::sendLateState(const QString &userId) const
{
    m_manager->sendLateState(userId);
}

bool MediaView::stopPushStreamLect()
{
    return m_manager->stopPushStreamLect();
}

bool MediaView::stopPushStreamListener()
{
    return m_manager->stopPushStreamListener();
}

void MediaView::lectOnline(const QString &userId)
{
    qInfo() << "uid:" << userId;
}

// The lecturer's class

void MediaView::setPushStreamState(int pss)
{
    // The state is recorded even for non-lecturers, so getPushStreamState always reports the last
    // value set. The button is disabled in PSS1 and PSS3 so that startOpenIn cannot fire during a
    // start or stop. Trace: a click in PSS0 leads to PSS1, which starts the push; a good result
    // leads to PSS2; a failed result leads to PSS3, which stops the push; the finish report leads
    // to PSSStopped.
    qInfo() << "pss:" << pss << "isLect:" << m_isLect;
    m_pushStreamState = GlobalEnum::PushStreamState(pss);
    if (!m_isLect)
        return;
    switch (pss) {
    case GlobalEnum::PSS0:
        m_startOpen->setText(m_startText);
        m_startOpen->setEnabled(true);
        break;
    case GlobalEnum::PSS1:
        m_startOpen->setText(m_startingText);
        m_startOpen->setEnabled(false);
        // The video view is shown before the push has reported any result.
        setStartClass(true);
        m_manager->startPushStreamLect();
        break;
    case GlobalEnum::PSS2:
        m_startOpen->setText(m_stopText);
        m_startOpen->setEnabled(true);
        emit signalClassBeginOrEnd(true);
        emit signalIsClassStart(true);
        break;
    case GlobalEnum::PSS3:
        m_startOpen->setText(m_stoppingText);
        m_startOpen->setEnabled(false);
        // The picture goes back to default before the stop is requested, so the last frame does
        // not stay visible while closing.
        setDefaultImage(true);
        m_manager->stopPushStreamLect();
        break;
    case GlobalEnum::PSSStopped:
        m_startOpen->setText(m_startText);
        m_startOpen->setEnabled(true);
        emit signalClassBeginOrEnd(false);
        emit signalIsClassStart(false);
        break;
    default:
        qWarning() << "MediaView::setState the pss type unkonwn error! pss:" << pss;
        break;
    }
}

void MediaView::startOpenIn()
{
    // Clicks in PSS1 or PSS3 land in the warning branch; the button is normally disabled in those
    // states anyway.
    if (m_isLect && (m_pushStreamState == GlobalEnum::PSS0 || m_pushStreamState == GlobalEnum::PSSStopped)) {
        setPushStreamState(GlobalEnum::PSS1);
    } else if (m_isLect && m_pushStreamState == GlobalEnum::PSS2) {
        setPushStreamState(GlobalEnum::PSS3);
    } else {
        qWarning() << "MediaView::startOpenIn pushStreamState:" << int(m_pushStreamState) << "isLect:" << m_isLect;
    }
}

void MediaView::slotClassControlClicked()
{
    qInfo() << "pushStreamState:" << int(m_pushStreamState) << "isLect:" << m_isLect;
    // Only a lecturer whose class is not running gets this tip; other users get nothing.
    if (m_isLect && m_pushStreamState != GlobalEnum::PSS2)
        showTip(QStringLiteral("请先点击上课"), resultTipSeconds);
}

// Results of the controller

void MediaView::showTip(const QString &text, uint seconds)
{
    emit messageBoxTipOut(text, seconds);
}

void MediaView::tipIfAny(const QString &text)
{
    // An empty message means the manager gave no reason, so no tip is shown.
    if (!text.isEmpty())
        showTip(text, resultTipSeconds);
}

QString MediaView::userName(const QString &uid) const
{
    UserInfo userInfo;
    // An unknown uid yields an empty name, which then goes into the overlay as is.
    return g_userInfoHash.selectUserInfo(uid, userInfo) ? userInfo.getUserName() : QString();
}

void MediaView::pushStreamResultIn(bool isFinish, bool result, QString msg)
{
    qInfo() << "isFinish:" << isFinish << "result:" << result << "msg:" << msg;
    // For the lecturer, isFinish wins over result. A failed start goes to PSS3, which itself asks
    // the manager to stop the push.
    if (m_isLect) {
        if (isFinish) {
            setPushStreamState(GlobalEnum::PSSStopped);
        } else if (result) {
            setPushStreamState(GlobalEnum::PSS2);
        } else {
            setPushStreamState(GlobalEnum::PSS3);
            tipIfAny(msg);
        }
        return;
    }
    // For a student this is its own stage push; on failure the overlay is closed.
    if (result) {
        showTip(QStringLiteral("上讲台成功"), resultTipSeconds);
        // The student's own video goes into the overlay.
        m_videoView->setSubImageStart(g_userName);
    } else {
        m_videoView->setSubImageEnd();
        tipIfAny(msg);
    }
}

void MediaView::pullStreamResultIn(bool isLectFlag, bool result, QString uid, QString msg)
{
    qInfo() << "isLectFlag:" << isLectFlag << "result:" << result << "uid:" << uid << "msg:" << msg;
    // There are three cases: the lecturer receives a student's stage stream; a student with
    // isLectFlag false sees a classmate on stage; with isLectFlag true it is the teacher's main
    // stream.
    if (m_isLect) {
        if (result) {
            showTip(QStringLiteral("学生成功上讲台"), resultTipSeconds);
            m_videoView->setSubImageStart(userName(uid));
            emit onCameraBtnChangedOut(uid, true);
        } else {
            m_videoView->setSubImageEnd();
            emit onCameraBtnChangedOut(uid, false);
            tipIfAny(msg);
        }
        return;
    }
    if (!isLectFlag) {
        if (result) {
            showTip(QStringLiteral("同学上讲台成功"), resultTipSeconds);
            m_videoView->setSubImageStart(userName(uid));
        } else {
            m_videoView->setSubImageEnd();
            tipIfAny(msg);
        }
        return;
    }
    if (result) {
        showTip(QStringLiteral("上课成功"), resultTipSeconds);
        setStartClass(true);
    } else {
        setDefaultImage(true);
        // Without a message from the manager, the tip says the teacher has ended the class.
        showTip(msg.isEmpty() ? QStringLiteral("老师已下课") : msg, resultTipSeconds);
    }
}

void MediaView::startPullStreamIn(QString userId)
{
    qInfo() << "uid:" << userId;
    // Only the lecturer can call a student to the stage, and never itself.
    if (userId == m_userId || !m_isLect) {
        qWarning() << "uid:" << userId << "isLect:" << m_isLect;
        return;
    }
    QString text;
    // The manager fills text with the tip to show; the answer decides how the user list button and
    // the overlay change.
    const StreamMediaManager::UserListCtrlType answer = m_manager->sendStudentRequest(userId, text);
    switch (answer) {
    case StreamMediaManager::SubStreamRequested:
        showTip(text, resultTipSeconds);
        emit onCameraBtnChangedOut(userId, true);
        m_videoView->setSubImageStart(userName(userId));
        break;
    case StreamMediaManager::SubStreamStopped:
        emit onCameraBtnChangedOut(userId, false);
        m_videoView->setSubImageEnd();
        break;
    // A refusal, or a request while the lecturer's push is not running, turns the student's button
    // back off.
    case StreamMediaManager::StageRefused:
    case StreamMediaManager::PushNotRunning:
        showTip(text, resultTipSeconds);
        emit onCameraBtnChangedOut(userId, false);
        break;
    // A click that comes too soon only shows a tip and leaves the button and overlay as they were.
    case StreamMediaManager::ClickedTooOften:
        showTip(text, resultTipSeconds);
        break;
    default:
        qWarning() << "the ulct unknown error! ulct:" << int(answer);
        break;
    }
}

// Pictures

void MediaView::showMainVideoImage(QImage frame)
{
    m_videoView->showVideoImage(true, frame);
}

void MediaView::showSubVideoImage(QImage frame)
{
    m_videoView->showVideoImage(false, frame);
}

void MediaView::placeInPictureArea(QWidget *widget)
{
    // Both pictures may already stand there: a second item of one widget would split the area.
    if (m_topLayout->indexOf(widget) < 0)
        m_topLayout->addWidget(widget);
}

// With flag true the class counts as running and the main image starts. With flag false the
// picture is only moved, as when leaving full screen.
void MediaView::setStartClass(bool flag)
{
    qInfo() << "flag:" << flag;
    if (flag) {
        m_classState = 0;
        m_videoView->setMainImageStart();
    }
    if (m_isFullScreen) {
        setDefaultImage(false);
        m_videoFull->setShow(m_videoView);
    } else {
        // removeWidget does nothing if A is not in the layout, so this holds whichever picture
        // stood there before.
        m_topLayout->removeWidget(m_defaultA);
        placeInPictureArea(m_videoView);
        m_defaultA->hide();
    }
    m_videoView->show();
}

void MediaView::setDefaultImage(bool flag)
{
    qInfo() << "flag:" << flag;
    // With flag true the area is marked as default and the video view is reset, so a later
    // full-screen switch shows picture B.
    if (flag) {
        m_classState = 1;
        m_videoView->setDefaultImage();
    }
    if (m_isFullScreen) {
        m_videoFull->setShow(m_defaultB);
        m_defaultB->show();
        // In full screen, B fills the full window while A holds the panel's place.
        placeInPictureArea(m_defaultA);
    } else {
        m_topLayout->removeWidget(m_videoView);
        placeInPictureArea(m_defaultA);
        m_videoView->hide();
    }
    m_defaultA->show();
}

void MediaView::showFullVideoIn()
{
    qInfo() << "classState:" << m_classState;
    // The flag is set first, so setDefaultImage(false) below takes its full-screen branch: A goes
    // to the panel, and the next setShow then replaces B in the full window with the video.
    m_isFullScreen = 1;
    if (m_classState == 1) {
        m_videoFull->setShow(m_defaultB);
        m_defaultB->show();
    } else {
        setDefaultImage(false);
        m_videoFull->setShow(m_videoView);
        m_videoView->show();
    }
}

void MediaView::hideFullVideoIn()
{
    qInfo() << "classState:" << m_classState;
    // The flag is cleared first, so setDefaultImage and setStartClass take their panel branches.
    m_isFullScreen = 0;
    if (m_classState == 1) {
        m_defaultB->hide();
        setDefaultImage(false);
    } else {
        setStartClass(false);
    }
}

// Sound

void MediaView::openDevice(PanelAudioDevice &device, bool &on, int &volume)
{
    // The device updates on and volume through the references and returns the tip to show.
    const PanelAudioDevice::Tip tip = device.buttonClicked(on, volume);
    showTip(tip.text, tip.seconds);
}

void MediaView::deviceValueChanged(PanelAudioDevice &device, bool &on, int &volume, int value)
{
    volume = value;
    // A volume of zero counts as off: moving the slider to 0 sets on to false, and 35 sets it to
    // true.
    on = value != 0;
    const PanelAudioDevice::Tip tip = device.volumeChanged(value);
    showTip(tip.text, tip.seconds);
}

void MediaView::openMicrophoneIn()
{
    openDevice(*m_microphone, m_micOn, m_micVolume);
}

void MediaView::openSpeakerIn()
{
    openDevice(*m_speaker, m_spkOn, m_spkVolume);
}

void MediaView::micValueChangedIn(int mv)
{
    qInfo() << "mv:" << mv;
    deviceValueChanged(*m_microphone, m_micOn, m_micVolume, mv);
}

void MediaView::spkValueChangedIn(int sv)
{
    qInfo() << "sv:" << sv;
    deviceValueChanged(*m_speaker, m_spkOn, m_spkVolume, sv);
}

void MediaView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The panel height sets the button sizes; the slider widths come from the layout stretch.
    sizeButtonBar(event->size().height(), m_buttonWidget, m_startOpen, { m_micBtn, m_spkBtn, m_fullScreen });
}

void MediaView::sizeButtonBar(
    int panelHeight, QWidget *bar, QPushButton *startOpen, const QList<QPushButton *> &squares)
{
    // Integer division: a height of 300 gives u = 33, so the start button becomes 99 by 33 and
    // each square button 33 by 33.
    const int u = panelHeight / 9;
    bar->setFixedHeight(u);
    startOpen->setFixedSize(3 * u, u);
    for (QPushButton *button : squares)
        button->setFixedSize(u, u);
}
