/*
 * Builds the class member panel and keeps it in step with joins, leaves and button states. The
 * panel has a header with the class title and an online count, a teacher area of UserInfoWidget
 * rows in m_userInfoLayout, and a UserInfoListView below it for everyone else. State changes go
 * through changeUserInfo, which reads a record from the shared g_userInfoHash, changes it, writes
 * it back and refreshes its row in the list view. The two online counters move only by the entries
 * the list view reports as added or removed. buildForm must run before initial, since initial
 * styles the labels and connects the list view that buildForm creates.
 */
#include "vrek/userinfo/userinfoview.h"

#include "vrek/container/userinfohash.h"
#include "vrek/socketclientmanager.h"
#include "vrek/userinfo/userinfolistmodel.h"
#include "vrek/userinfo/userinfolistview.h"
#include "vrek/userinfo/userinfowidget.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/stringutil.h"
#include "vrek/viewui/elidedlabel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// Styles the list view's vertical scroll bar in initial: an 8px transparent track, with a rounded
// translucent handle that darkens on hover and when pressed.
const char *const scrollBarStyle
    = "QScrollBar:vertical{width:8px;background:rgba(0,0,0,0%);padding-top:0px;padding-bottom:0px;}"
      "QScrollBar::handle:vertical{min-height:30px;background:rgba(0,0,0,20%);border-radius:4px;}"
      "QScrollBar::handle:vertical:hover{background:rgba(0,0,0,50%);}"
      "QScrollBar::handle:vertical:pressed{background:rgba(0,0,0,40%);}"
      "QScrollBar::add-line:vertical{background-color:transparent}"
      "QScrollBar::sub-line:vertical{background-color:transparent}";
const char *const praiseForwardType = "4";

// Compares the user type with "1"; the student counter and the choice of the first teacher row to
// search both rest on it.
bool isStudent(const UserInfo &userInfo)
{
    return userInfo.getUserType() == QLatin1String("1");
}

// Counts the entries for which isStudent holds: a list of three with two of type "1" gives 2.
int studentsIn(const QList<UserInfo> &list)
{
    int count = 0;
    for (const UserInfo &userInfo : list)
        count += isStudent(userInfo) ? 1 : 0;
    return count;
}
} // namespace

UserInfoView::UserInfoView(QWidget *parent)
    : QWidget(parent)
{
    buildForm();
    initial();
}

UserInfoView::~UserInfoView()
{
    // The rows after the first go with the panel; the shared teacher list is the manager's, emptied here as
    // the panel that showed it goes.
    const QList<UserInfoWidget *> rows = teacherRows();
    for (int i = 1; i < rows.size(); ++i)
        rows.at(i)->deleteLater();
    g_teacherList.clear();
}

// Header first, then the teacher area above the list view: the order of the addWidget calls sets
// that order on screen. Both inner layouts keep their default side and bottom margins and change
// only the top one.
void UserInfoView::buildForm()
{
    setObjectName("UserInfoView");
    setWindowTitle("Form");
    resize(200, 400);
    m_userInfoViewLayout = new QVBoxLayout(this);
    m_userInfoViewLayout->setObjectName("userInfoViewLayout");
    m_userInfoViewLayout->setSpacing(0);
    m_userInfoViewLayout->setContentsMargins(0, 0, 0, 0);

    auto *header = new QWidget(this);
    header->setObjectName("qLabel");
    header->setStyleSheet("background-color: rgb(248, 248, 248);");
    auto *groupLayout = new QHBoxLayout(header);
    groupLayout->setObjectName("groupLayout");
    groupLayout->setSpacing(0);
    const QMargins margins = groupLayout->contentsMargins();
    groupLayout->setContentsMargins(margins.left(), 1, margins.right(), margins.bottom());
    // A title of any length never widens the class window: the label elides it.
    m_groupNameLabel = new ElidedLabel(header);
    m_groupNameLabel->setObjectName("groupNameLabel");
    m_groupCountLabel = new QLabel(header);
    m_groupCountLabel->setObjectName("groupCountLabel");
    m_groupCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    groupLayout->addWidget(m_groupNameLabel);
    groupLayout->addWidget(m_groupCountLabel);
    m_userInfoViewLayout->addWidget(header);

    auto *verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    const QMargins listMargins = verticalLayout->contentsMargins();
    verticalLayout->setContentsMargins(listMargins.left(), 0, listMargins.right(), listMargins.bottom());
    m_teacherWidget = new QWidget(this);
    m_teacherWidget->setObjectName("qwidget");
    m_userInfoLayout = new QVBoxLayout(m_teacherWidget);
    m_userInfoLayout->setObjectName("userInfoLayout");
    m_userInfoLayout->setSpacing(15);
    m_userInfoLayout->setContentsMargins(0, 6, 0, 6);
    m_listView = new UserInfoListView(this);
    m_listView->setObjectName("listView");
    m_listView->setFrameShape(QFrame::NoFrame);
    verticalLayout->addWidget(m_teacherWidget);
    verticalLayout->addWidget(m_listView);
    m_userInfoViewLayout->addLayout(verticalLayout);
}

// Resets both counters and shows the starting count text, so the header is filled before the first
// join. Camera and praise clicks in the list view come back to this view's handlers.
void UserInfoView::initial()
{
    m_onlineStudentCount = 0;
    m_onlineCount = 0;
    for (QLabel *label : { m_groupNameLabel, m_groupCountLabel }) {
        label->setFixedHeight(30);
        label->setMargin(5);
        label->setStyleSheet("QLabel{font-family:微软雅黑;}");
    }
    m_groupNameLabel->setText(StringUtil::clippedText(g_classTitle));
    m_listView->verticalScrollBar()->setStyleSheet(scrollBarStyle);
    connect(m_listView, &UserInfoListView::signalCameraButtonClicked, this, &UserInfoView::slotCameraButtonClicked);
    connect(m_listView, &UserInfoListView::signalPraiseButtonClicked, this, &UserInfoView::slotPraiseButtonClicked);
    // Without autoFillBackground the white Window brush of the palette would not be painted.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white));
    setPalette(palette);
    updateOnlineCount();
}

// Returns the UserInfoWidget rows in layout order and skips items that hold no widget or a widget
// of another type, so index 0 is the first row slotAddTeacherInfoList added.
QList<UserInfoWidget *> UserInfoView::teacherRows() const
{
    QList<UserInfoWidget *> rows;
    for (int i = 0; i < m_userInfoLayout->count(); ++i) {
        if (auto *row = qobject_cast<UserInfoWidget *>(m_userInfoLayout->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

void UserInfoView::updateOnlineCount()
{
    // For any class type other than 5 the header shows the student count; for 5 it shows everyone
    // listed.
    if (g_classType != 5)
        m_groupCountLabel->setText(QStringLiteral("在线学生:%1").arg(m_onlineStudentCount));
    else
        m_groupCountLabel->setText(QStringLiteral("在线人数:%1").arg(m_onlineCount));
}

// The counters follow the rows actually listed, so a repeated join or a leave of someone never listed leaves
// them as they are, and neither drops below 0.
void UserInfoView::countOnline(const QList<UserInfo> &changed, int sign)
{
    // For example, a leave of two students while the counter is 1 gives qMax(0, 1 - 2) = 0.
    m_onlineStudentCount = qMax(0, m_onlineStudentCount + sign * studentsIn(changed));
    m_onlineCount = qMax(0, m_onlineCount + sign * changed.size());
    updateOnlineCount();
}

void UserInfoView::slotAddUserInfo(UserInfo userInfo)
{
    // When the list view does not add the row, the method returns early and the counters stay as
    // they are.
    if (!m_listView->addUserInfo(userInfo))
        return;
    // A record that arrives with a praise count above 0 is also passed to updateUserInfo after it
    // is added.
    if (userInfo.getExtraState() > 0)
        m_listView->updateUserInfo(userInfo);
    countOnline({ userInfo }, 1);
}

void UserInfoView::slotAddUserInfoList(QList<UserInfo> list)
{
    // addUserInfoList returns the entries it actually added, and only those are counted.
    countOnline(m_listView->addUserInfoList(list), 1);
}

void UserInfoView::slotAddTeacherInfoList(QList<UserInfo> list)
{
    // Empties the teacher area before rebuilding it. deleteLater frees each old row only once
    // control returns to the event loop, so each row is hidden at once to keep it off screen until
    // then.
    while (QLayoutItem *item = m_userInfoLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Adds one new row per entry, in list order. Each row is reparented to the teacher widget when
    // it is added.
    for (const UserInfo &userInfo : qAsConst(list))
        m_userInfoLayout->addWidget(new UserInfoWidget(userInfo));
}

// Removes only the first row at or after index `first` whose user id matches, and reports whether
// it found one.
bool UserInfoView::removeTeacherRow(const QString &userId, int first)
{
    for (int i = first; i < m_userInfoLayout->count(); ++i) {
        auto *row = qobject_cast<UserInfoWidget *>(m_userInfoLayout->itemAt(i)->widget());
        if (!row || row->userId() != userId)
            continue;
        m_userInfoLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
        return true;
    }
    return false;
}

void UserInfoView::slotRemoveUserInfo(UserInfo userInfo)
{
    // Whoever is in the student list leaves it, whatever the type; everyone else leaves the teacher area.
    if (m_listView->userInfoListModel()->rowOf(userInfo.getUserId()) >= 0) {
        // The counters drop only when the list view confirms the removal.
        if (m_listView->removeUserInfo(userInfo))
            countOnline({ userInfo }, -1);
    } else {
        // removeAll relies on UserInfo equality to find the entries.
        g_teacherList.removeAll(userInfo);
        // A student's leave never takes the first row, the lecturer's own.
        removeTeacherRow(userInfo.getUserId(), isStudent(userInfo) ? 1 : 0);
    }
    // An empty account is nobody's: without it every leave would look like the watched student's.
    if (!g_accountId.isEmpty() && userInfo.getAccountId() == g_accountId)
        emit signalRelativeUserOffline();
}

void UserInfoView::slotRelativeInfoUpdate(UserInfo userInfo)
{
    // The record itself is ignored; only the list view's sort timer is restarted.
    Q_UNUSED(userInfo)
    m_listView->startSortTimer();
}

// Returns false and changes nothing when the id is not in g_userInfoHash. Otherwise the store and
// the row both receive the same changed copy. Change is any callable that takes a UserInfo&.
template<typename Change>
bool UserInfoView::changeUserInfo(const QString &userId, Change change)
{
    UserInfo userInfo;
    if (!g_userInfoHash.selectUserInfo(userId, userInfo))
        return false;
    change(userInfo);
    g_userInfoHash.updateUserInfo(userInfo);
    m_listView->updateUserInfo(userInfo);
    return true;
}

void UserInfoView::slotCameraButtonEnable(QString userId, bool enable)
{
    // Enabling sets camera state 3, which UserInfoWidget treats as camera available. Disabling
    // sets state 0, turns the camera off and emits signalSendAVClose. The emit happens inside the
    // change, so it fires only for users in the hash and before the store and row are updated.
    changeUserInfo(userId, [&](UserInfo &userInfo) {
        if (enable) {
            userInfo.setCameraState(3);
            return;
        }
        userInfo.setCameraState(0);
        userInfo.setCameraOn(false);
        emit signalSendAVClose(userId);
    });
}

void UserInfoView::slotCameraButtonChanged(QString userId, bool on)
{
    changeUserInfo(userId, [on](UserInfo &userInfo) { userInfo.setCameraOn(on); });
}

void UserInfoView::slotHandUpButtonChanged(QString userId, bool up)
{
    changeUserInfo(userId, [up](UserInfo &userInfo) { userInfo.setHandUp(up); });
}

void UserInfoView::slotPraiseButtonChanged(QString userId, int count)
{
    changeUserInfo(userId, [count](UserInfo &userInfo) { userInfo.setExtraState(count); });
}

// Clears only the student list and the counters; the teacher area keeps its rows.
void UserInfoView::slotResetUserInfoView()
{
    m_onlineStudentCount = 0;
    m_onlineCount = 0;
    m_listView->clearUserInfo();
    updateOnlineCount();
}

void UserInfoView::slotResetHandUpButton()
{
    // Each id known to the hash goes through changeUserInfo, so its list row is refreshed too.
    for (const QString &userId : g_userInfoHash.selectAllUserId())
        changeUserInfo(userId, [](UserInfo &userInfo) { userInfo.setHandUp(false); });
}

void UserInfoView::slotResetCameraButton()
{
    for (const QString &userId : g_userInfoHash.selectAllUserId())
        changeUserInfo(userId, [](UserInfo &userInfo) { userInfo.setCameraOn(false); });
}

void UserInfoView::slotResetPraiseButton()
{
    for (const QString &userId : g_userInfoHash.selectAllUserId())
        changeUserInfo(userId, [](UserInfo &userInfo) { userInfo.setExtraState(0); });
}

void UserInfoView::slotCameraButtonClicked(QString userId)
{
    qInfo() << "userId:" << userId;
    UserInfo userInfo;
    if (!g_userInfoHash.selectUserInfo(userId, userInfo))
        return;
    // A user whose camera state is 0 gets no request.
    if (userInfo.getCameraState() == 0) {
        qInfo() << "CameraType is None!";
        return;
    }
    emit signalSendAVRequest(userId);
}

void UserInfoView::slotPraiseButtonClicked(QString userId)
{
    qInfo() << "userId:" << userId;
    UserInfo userInfo;
    if (!g_userInfoHash.selectUserInfo(userId, userInfo))
        return;
    // Adds one to the stored praise count. For example, a count of 2 becomes 3 and is forwarded
    // with type praiseForwardType as "userId@3@1".
    const int count = userInfo.getExtraState() + 1;
    userInfo.setExtraState(count);
    g_userInfoHash.updateUserInfo(userInfo);
    if (g_socketClientManager)
        g_socketClientManager->sendServerForwardSchoolClass(
            praiseForwardType, QStringLiteral("%1@%2@%3").arg(userId).arg(count).arg(1));
    // The row is refreshed even when there is no socket manager to forward the praise.
    m_listView->updateUserInfo(userInfo);
}
