/*
 * Draws one member row: head picture, elided name, and hand-up, camera and praise buttons. The
 * constructor runs four steps in order: buildForm creates the widgets, initial sizes and styles
 * them and wires the clicks, initUserInfo sets the fixed parts, and updateUserInfo sets the parts
 * that depend on state. Only updateUserInfo depends on state; it reads the shared g_userId,
 * g_lectId and g_classType to decide which buttons show. Camera and praise clicks are sent on
 * again with the row's user id.
 */
#include "vrek/userinfo/userinfowidget.h"

#include "vrek/utils/globalvalue.h"
#include "vrek/utils/stringutil.h"
#include "vrek/viewui/elidedlabel.h"

#include <QDebug>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>

namespace {
// %1 takes the icon path that fills the button.
const char *const markerStyle = "border-image:url(%1);background-color:transparent;";
// An empty border image paints the button black: a lowered hand shows nothing at all instead.
const char *const noMarkerStyle = "border:none;background-color:transparent;";
// %1 is the normal picture and %2 the hover picture.
const char *const praiseStyle
    = "QPushButton{border-image:url(%1);background-color:transparent;}QPushButton::hover{border-image:url(%2);}";
constexpr int buttonSide = 20;
constexpr int nameFontPixels = 12;

// Sizes grow with the interface scale only above 1.2.
int scaled(int base)
{
    // With g_uiScale 1.5 and a base of 20 this gives 30; at exactly 1.2 the base is kept. int()
    // truncates the result.
    return g_uiScale > 1.2 ? int(g_uiScale * double(base)) : base;
}
} // namespace

UserInfoWidget::UserInfoWidget(const UserInfo &userInfo, QWidget *parent)
    : QWidget(parent)
{
    buildForm();
    initial();
    initUserInfo(userInfo);
    updateUserInfo(userInfo);
}

UserInfoWidget::~UserInfoWidget() = default;

void UserInfoWidget::buildForm()
{
    setObjectName("UserInfoWidget");
    setWindowTitle("Form");
    resize(500, 100);
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName("userInfoWidgetLayout");
    m_layout->setSpacing(10);
    m_layout->setContentsMargins(15, 0, 15, 0);
    m_userImgLabel = new QLabel(this);
    m_userImgLabel->setObjectName("userImgLabel");
    // A long name gives way to the row's buttons, elided.
    m_userNameLabel = new ElidedLabel(this);
    m_userNameLabel->setObjectName("userNameLabel");
    m_handUpButton = new QPushButton(this);
    m_handUpButton->setObjectName("handUpButton");
    m_cameraButton = new QPushButton(this);
    m_cameraButton->setObjectName("cameraButton");
    m_praiseButton = new QPushButton(this);
    m_praiseButton->setObjectName("praiseButton");
    m_layout->addWidget(m_userImgLabel);
    m_layout->addWidget(m_userNameLabel);
    // The spacer takes what the name leaves: asking for room of its own, it would have the row take it from the
    // name, which a narrow row then elides with room beside it.
    m_layout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_layout->addWidget(m_handUpButton);
    m_layout->addWidget(m_cameraButton);
    m_layout->addWidget(m_praiseButton);
}

void UserInfoWidget::initial()
{
    m_userImgLabel->setFixedSize(40, 40);
    // All three buttons are square, with a side of the scaled 20.
    const int side = scaled(buttonSide);
    for (QPushButton *button : { m_handUpButton, m_cameraButton, m_praiseButton })
        button->setFixedSize(side, side);
    m_praiseButton->setStyleSheet(
        QString::fromLatin1(praiseStyle).arg(UserInfo::praiseIcon01(), UserInfo::praiseIcon02()));
    // The count shows in red over the picture.
    QPalette palette = m_praiseButton->palette();
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        palette.setColor(group, QPalette::ButtonText, QColor(255, 0, 0));
    m_praiseButton->setPalette(palette);
    connect(m_cameraButton, &QPushButton::clicked, this, &UserInfoWidget::slotCameraButtonClicked);
    connect(m_praiseButton, &QPushButton::clicked, this, &UserInfoWidget::slotPraiseButtonClicked);
}

void UserInfoWidget::initUserInfo(const UserInfo &userInfo)
{
    m_userId = userInfo.getUserId();
    // A null head image leaves the label empty. Any other image is fitted into 40x40 with its
    // aspect ratio kept.
    const QPixmap head = QPixmap::fromImage(userInfo.getHeadPixmap());
    if (!head.isNull())
        m_userImgLabel->setPixmap(head.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_userNameLabel->setStyleSheet("QLabel{color:black;}");
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(scaled(nameFontPixels));
    m_userNameLabel->setFont(font);
    QString name = userInfo.getUserName();
    // The local user's own row gets a suffix. The tooltip is built from the same name, suffix
    // included.
    if (m_userId == g_userId)
        name = QStringLiteral("%1 (我)").arg(name);
    m_userNameLabel->setText(StringUtil::clippedText(name));
    m_userNameLabel->setToolTip(StringUtil::plainToolTip(name));
}

void UserInfoWidget::updateUserInfo(const UserInfo &userInfo)
{
    const QString style = QString::fromLatin1(markerStyle);
    m_handUpButton->setStyleSheet(
        userInfo.getHandUp() ? style.arg(UserInfo::handUpIcon()) : QString::fromLatin1(noMarkerStyle));

    // Only camera state 3 enables the button and picks between icon 04 when the camera is on and
    // icon 03 when it is off. Any other state shows icon 02 on a disabled button.
    const bool cameraAvailable = userInfo.getCameraState() == 3;
    QString camera = UserInfo::cameraIcon02();
    if (cameraAvailable)
        camera = userInfo.getCameraOn() ? UserInfo::cameraIcon04() : UserInfo::cameraIcon03();
    m_cameraButton->setStyleSheet(style.arg(camera));
    m_cameraButton->setEnabled(cameraAvailable);

    const int praiseCount = userInfo.getExtraState();
    // A count of 0 shows no text.
    m_praiseButton->setText(praiseCount != 0 ? QString::number(praiseCount) : QString());

    // When the local user is the lecturer, praise is enabled and all three buttons show on every
    // row except the lecturer's own. Rows of type "5" show none. Otherwise camera is hidden,
    // praise is disabled, and hand-up and praise are hidden only on the lecturer's row.
    if (g_userId == g_lectId) {
        m_praiseButton->setEnabled(true);
        const bool own = m_userId == g_userId;
        for (QPushButton *button : { m_handUpButton, m_cameraButton, m_praiseButton })
            button->setVisible(!own);
    } else if (userInfo.getUserType() == QLatin1String("5")) {
        for (QPushButton *button : { m_handUpButton, m_cameraButton, m_praiseButton })
            button->hide();
    } else {
        m_praiseButton->setEnabled(false);
        m_cameraButton->hide();
        const bool lecturerRow = m_userId == g_lectId;
        m_handUpButton->setVisible(!lecturerRow);
        m_praiseButton->setVisible(!lecturerRow);
    }

    // The class-type rules run last, so they can hide a button that the rules above made visible.
    if (g_classType == 6 || g_classType == 7)
        m_cameraButton->hide();
    else if (g_classType == 5)
        m_praiseButton->hide();
}

void UserInfoWidget::slotCameraButtonClicked()
{
    emit signalCameraButtonClicked(m_userId);
}

void UserInfoWidget::slotPraiseButtonClicked()
{
    emit signalPraiseButtonClicked(m_userId);
}
