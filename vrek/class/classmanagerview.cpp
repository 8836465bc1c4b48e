/*
 * Builds the course-list window: a fixed-width left column of exclusive tab buttons and a stack of
 * five pages, each holding one view. Each tab's toggle selects its page, and some tabs first
 * refresh their view. initial() can lock the column on the device page until DeviceSetView reports
 * its test finished. Socket, join and relogin signals of the views are forwarded outward, and
 * signalSocketConnectSuccess and signalSocketConnectFalse are forwarded down to the
 * class-selection view. Showing the window turns recording upload on, and closing it turns upload
 * off.
 */
#include "vrek/class/classmanagerview.h"

#include "vrek/class/classtabbutton.h"
#include "vrek/class/devicesetview.h"
#include "vrek/class/homeworkwidget.h"
#include "vrek/class/selectclassview.h"
#include "vrek/class/videobackview.h"
#include "vrek/userinfo/bindtipview.h"
#include "vrek/utils/settingconfig.h"
#include "vrek/viewui/reloginview.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

ClassManagerView::ClassManagerView(QWidget *parent)
    : QWidget(parent)
{
    // Must come first: the page layouts and tab buttons that the views and connections below use
    // are created there.
    buildForm();
    m_selectClassView = new SelectClassView(this);
    m_pageLayouts[ClassPage]->addWidget(m_selectClassView);
    m_deviceSetView = new DeviceSetView(this);
    m_pageLayouts[DevicePage]->addWidget(m_deviceSetView);
    m_videobackView = new VideobackView(this);
    m_pageLayouts[PlayPage]->addWidget(m_videobackView);
    m_bindTipView = new BindTipView(this);
    m_pageLayouts[PersonPage]->addWidget(m_bindTipView);
    m_homeworkWidget = new HomeworkWidget(this);
    m_pageLayouts[HomeworkPage]->addWidget(m_homeworkWidget);

    // Only toggled is connected, so the tab that gets unchecked also calls the slot, with false.
    for (QPushButton *button : { m_classButton, m_playButton, m_homeworkButton, m_personButton, m_deviceButton })
        connect(button, &QPushButton::toggled, this, &ClassManagerView::slotTabButtonClicked);
    // A checked tab clicked again toggles nothing: the homework page hears of it, so that a page that went to the
    // site's not-found picture (or elsewhere) is not a dead end.
    connect(m_homeworkButton, &QPushButton::pressed, this,
        [this] { m_homeworkPressedOnItsPage = m_stackedWidget->currentIndex() == HomeworkPage; });
    // std::exchange clears the flag on every click, so a press that began on another page never
    // carries over to a later click.
    connect(m_homeworkButton, &QPushButton::clicked, this, [this] {
        if (std::exchange(m_homeworkPressedOnItsPage, false))
            m_homeworkWidget->slotShowListIn();
    });
    setStyleSheet("font-family:微软雅黑;");
    // Wider than the 800x600 that buildForm resizes to, so the minimum governs the first show.
    setMinimumSize(1100, 600);

    connect(m_selectClassView, &SelectClassView::signalRequestJoinClassesOut, this,
        &ClassManagerView::signalRequestJoinClassesOut);
    connect(m_selectClassView, &SelectClassView::signalSocketConnect, this, &ClassManagerView::signalSocketConnect);
    connect(
        this, &ClassManagerView::signalSocketConnectSuccess, m_selectClassView, &SelectClassView::slotSocketConnect);
    connect(
        this, &ClassManagerView::signalSocketConnectFalse, m_selectClassView, &SelectClassView::slotSocketConnectFalse);
    // An expired session found by a course page starts the run's one relogin.
    const auto reLogin = [] {
        // g_reLoginView may be absent, in which case the expired session starts nothing here.
        if (g_reLoginView)
            g_reLoginView->slotLoginStartIn();
    };
    connect(m_selectClassView, &SelectClassView::signalReLoginOut, this, reLogin);
    connect(m_videobackView, &VideobackView::signalReLoginOut, this, reLogin);
    connect(m_bindTipView, &BindTipView::signalReLoginOut, this, reLogin);

    // The device page's finish button unlocks the column that initial() may have locked.
    connect(m_deviceSetView, &DeviceSetView::signalTestFinish, this, &ClassManagerView::slotDeviceTestFinish);
}

ClassManagerView::~ClassManagerView()
{
    qInfo() << "";
}

void ClassManagerView::buildForm()
{
    resize(800, 600);
    auto *classManagerLayout = new QHBoxLayout(this);
    classManagerLayout->setObjectName("classManagerLayout");
    classManagerLayout->setSpacing(0);
    classManagerLayout->setContentsMargins(0, 0, 0, 0);

    m_leftWidget = new QWidget(this);
    m_leftWidget->setObjectName("leftWidget");
    // The tab buttons fill this 180-pixel column, since they get no fixed width.
    m_leftWidget->setFixedWidth(180);
    m_leftWidget->setAttribute(Qt::WA_StyledBackground);
    m_leftWidget->setStyleSheet("QPushButton{\n    font:14px;}\nQWidget#leftWidget{\n    background-color:#ebeff8;\n"
                                "    border-right:2px solid #dfe4e9;}");
    auto *leftLayout = new QVBoxLayout(m_leftWidget);
    leftLayout->setObjectName("leftLayout");
    leftLayout->setSpacing(10);
    leftLayout->setContentsMargins(0, 25, 0, 0);
    m_classButton = tabButton("classButton", "直播课程", ":/vrek/image/classmanagerview/kc_01.png",
        ":/vrek/image/classmanagerview/kc_02.png");
    m_playButton = tabButton(
        "playButton", "课程回看", ":/vrek/image/classmanagerview/hk_01.png", ":/vrek/image/classmanagerview/hk_02.png");
    m_homeworkButton = tabButton(
        "homeworkButton", "我的作业", ":/vrek/image/homework/homework.png", ":/vrek/image/homework/homeworkClick.png");
    m_personButton = tabButton(
        "personButton", "个人中心", ":/vrek/image/person/person.png", ":/vrek/image/person/personclick.png");
    m_deviceButton = tabButton("deviceButton", "设备检测", ":/vrek/image/classmanagerview/sb_01.png",
        ":/vrek/image/classmanagerview/sb_02.png");
    leftLayout->addWidget(m_classButton);
    leftLayout->addWidget(m_playButton);
    leftLayout->addWidget(m_homeworkButton);
    // The expanding spacer pushes the person and device tabs to the bottom of the column.
    leftLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    leftLayout->addWidget(m_personButton);
    leftLayout->addWidget(m_deviceButton);
    // Set before any connection exists, so starting on the class tab triggers no refresh at
    // construction.
    m_classButton->setChecked(true);

    m_stackedWidget = new QStackedWidget(this);
    m_stackedWidget->setObjectName("stackedWidget");
    m_stackedWidget->setStyleSheet("QWidget{\nbackground-color:#f8f8fd;}");
    // The page order here must match the Page enum: index i of m_pageLayouts is the layout of page
    // i.
    const char *const pages[] = { "classPage", "devicePage", "playPage", "personPage", "homeworkPage" };
    const char *const layouts[] = { "classLayout", "deviceLayout", "playLayout", "personLayout", "homeworkLayout" };
    for (int i = 0; i < 5; ++i) {
        auto *page = new QWidget(m_stackedWidget);
        page->setObjectName(pages[i]);
        m_pageLayouts[i] = new QVBoxLayout(page);
        m_pageLayouts[i]->setObjectName(layouts[i]);
        m_pageLayouts[i]->setSpacing(0);
        m_pageLayouts[i]->setContentsMargins(0, 0, 0, 0);
        m_stackedWidget->addWidget(page);
    }
    // ClassPage is 0, the first page added.
    m_stackedWidget->setCurrentIndex(ClassPage);

    classManagerLayout->addWidget(m_leftWidget);
    classManagerLayout->addWidget(m_stackedWidget);
}

QPushButton *ClassManagerView::tabButton(
    const char *name, const QString &text, const QString &normal, const QString &checked)
{
    // Parented to the left column, so the auto-exclusive grouping covers exactly these five tabs.
    auto *button = new ClassTabButton(m_leftWidget);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setFixedHeight(40);
    // The focus ring is the button's own: the style's focus frame would tint the whole picture.
    button->setStyleSheet(QString("QPushButton{border-image:url(%1);outline:none;}QPushButton:checked{border-image:url(%2);}")
                              .arg(normal, checked));
    return button;
}

void ClassManagerView::initial()
{
    // DeviceSetView writes "1" to this key when it hides. Any other value, including no value,
    // counts as no check done yet.
    const bool deviceChecked = SettingConfig::getSetting().getValue("DeviceSet/initial") == "1";
    qInfo() << "DeviceSet/initial done:" << deviceChecked;
    // A first run is held on the device check until the student finishes it.
    if (!deviceChecked) {
        // Checking the tab emits toggled, which shows the device page. The disabled column then
        // keeps the student there.
        m_deviceButton->setChecked(true);
        m_leftWidget->setEnabled(false);
    }
}

void ClassManagerView::slotDeviceTestFinish()
{
    m_leftWidget->setEnabled(true);
    m_classButton->setChecked(true);
}

void ClassManagerView::setSocketConnectFalse()
{
    // Disables the whole window, not just the column. Only refreshAndEnable or resetToCourseList
    // enables it again.
    setEnabled(false);
    m_selectClassView->slotSocketConnectFalse();
}

void ClassManagerView::refreshAndEnable()
{
    m_selectClassView->refreshCurrentTab();
    setEnabled(true);
}

void ClassManagerView::resetToCourseList()
{
    m_selectClassView->refreshCurrentTab();
    // When the class tab is already checked, setChecked emits no toggle, so the refresh and page
    // change are also done explicitly.
    m_classButton->setChecked(true);
    m_stackedWidget->setCurrentIndex(ClassPage);
    setEnabled(true);
}

void ClassManagerView::slotTabButtonClicked(bool on)
{
    // Ignores the unchecked tab's toggle, so each switch is handled once, for the newly checked
    // tab.
    if (!on)
        return;
    QObject *button = sender();
    if (button == m_classButton) {
        m_selectClassView->refreshCurrentTab();
        m_stackedWidget->setCurrentIndex(ClassPage);
    } else if (button == m_deviceButton) {
        m_stackedWidget->setCurrentIndex(DevicePage);
    } else if (button == m_playButton) {
        m_videobackView->refreshCurrentTab();
        m_stackedWidget->setCurrentIndex(PlayPage);
    } else if (button == m_personButton) {
        m_bindTipView->updatePersonalInfo();
        m_stackedWidget->setCurrentIndex(PersonPage);
    } else if (button == m_homeworkButton) {
        // The homework page gets no refresh on entry. A repeat click on its tab is handled by the
        // clicked connection in the constructor.
        m_stackedWidget->setCurrentIndex(HomeworkPage);
    }
}

void ClassManagerView::showEvent(QShowEvent *event)
{
    // The recordings upload while the course list is up (the player hides it only).
    m_videobackView->setRecordUpload(true);
    QWidget::showEvent(event);
}

void ClassManagerView::closeEvent(QCloseEvent *event)
{
    // Emitted before upload stops and before the base handler decides whether the close goes
    // ahead.
    emit signalCloseEventOut();
    m_videobackView->setRecordUpload(false);
    QWidget::closeEvent(event);
}
