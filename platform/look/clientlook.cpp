#include "platform/look/clientlook.h"

#include "platform/fonts/fontsubstitution.h"

#include <QApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QEvent>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {
// The kinds of widget a desktop's theme gives fonts and palettes of their own (Qt keeps them by these class names).
const char *const themedClasses[] = { "QMenu", "QMenuBar", "QMenuItem", "QMessageBox", "QMessageBoxLabel", "QLabel",
    "QTipLabel", "QStatusBar", "QMdiSubWindowTitleBar", "QDockWidgetTitle", "QPushButton", "QAbstractButton",
    "QCheckBox", "QRadioButton", "QToolButton", "QAbstractItemView", "QListView", "QHeaderView", "QListBox",
    "QComboMenuItem", "QComboLineEdit", "QSmallFont", "QMiniFont", "QTabBar", "QGroupBox", "QTextEdit",
    "QTextControl", "QLineEdit" };

// The password field's mask, as Qt draws it without a desktop's theme.
constexpr int passwordCharacter = 0x25CF;

QPointer<ClientLookWatch> &watch()
{
    static QPointer<ClientLookWatch> instance;
    return instance;
}

bool clientStyleInUse()
{
    return qobject_cast<ClientStyle *>(QApplication::style()) != nullptr;
}

template<typename Holds>
bool everyThemedClass(Holds holds)
{
    return std::all_of(std::begin(themedClasses), std::end(themedClasses), holds);
}

bool applicationFontsAreTheClients(const QFont &font)
{
    return QApplication::font() == font
        && everyThemedClass([&](const char *name) { return QApplication::font(name) == font; });
}

bool palettesAreTheClients(const QPalette &palette)
{
    return QApplication::palette() == palette && QToolTip::palette() == palette
        && everyThemedClass([&](const char *name) { return QApplication::palette(name) == palette; });
}

void applyPalette(const QPalette &palette)
{
    QApplication::setPalette(palette);
    // A theme's palettes by kind of widget stay beside the application's: each is set to the client's too.
    for (const char *name : themedClasses) {
        if (QApplication::palette(name) != palette)
            QApplication::setPalette(palette, name);
    }
    QToolTip::setPalette(palette);
}
} // namespace

QPalette ClientLook::palette()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion->standardPalette();
    // Every colour marked as the client's: one left unmarked would be filled in from the desktop's palette.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            palette.setBrush(g, r, palette.brush(g, r));
        }
    }
    return palette;
}

QString ClientLook::iconTheme()
{
    return QStringLiteral("hicolor");
}

QStringList ClientLook::departures()
{
    QStringList found;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return found;
    if (!clientStyleInUse())
        found << QStringLiteral("the style is %1").arg(QApplication::style()->metaObject()->className());
    const QFont font = FontSubstitution::applicationFont();
    if (!applicationFontsAreTheClients(font))
        found << QStringLiteral("a font is not %1").arg(font.toString());
    if (!palettesAreTheClients(palette()))
        found << QStringLiteral("a palette is not the client's");
    if (QIcon::themeName() != iconTheme() || QIcon::fallbackThemeName() != iconTheme())
        found << QStringLiteral("the icons are %1's").arg(QIcon::themeName());
    return found;
}

void ClientLook::install()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        FontSubstitution::install();
        return;
    }
    if (!watch()) {
        watch() = new ClientLookWatch(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch());
    }
    watch()->restore(false);
}

ClientStyle::ClientStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("fusion"));
}

int ClientStyle::styleHint(
    StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_DialogButtonLayout:
        // "确定" before "取消", as the client's own boxes have them.
        return QDialogButtonBox::WinLayout;
    case SH_LineEdit_PasswordCharacter:
        return passwordCharacter;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

ClientLookWatch::ClientLookWatch(QObject *parent)
    : QObject(parent)
{ }

bool ClientLookWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ApplicationFontChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ThemeChange:
        schedule();
        break;
    case QEvent::StyleChange:
        // Every widget hears of a new style sheet too: only another application style counts.
        if (!clientStyleInUse())
            schedule();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ClientLookWatch::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] { restore(); });
}

void ClientLookWatch::restore(bool tell)
{
    m_scheduled = false;
    const QStringList departures = ClientLook::departures();
    if (departures.isEmpty())
        return;
    if (tell)
        qInfo().noquote() << "the client's look is put back:" << departures.join(QStringLiteral("; "));
    if (!clientStyleInUse())
        QApplication::setStyle(new ClientStyle);
    // The style's palette and a theme's palettes and fonts by kind of widget come with a new style: set after it.
    const QPalette palette = ClientLook::palette();
    if (!palettesAreTheClients(palette))
        applyPalette(palette);
    if (!applicationFontsAreTheClients(FontSubstitution::applicationFont()))
        FontSubstitution::install();
    if (QIcon::themeName() != ClientLook::iconTheme() || QIcon::fallbackThemeName() != ClientLook::iconTheme()) {
        QIcon::setThemeName(ClientLook::iconTheme());
        QIcon::setFallbackThemeName(ClientLook::iconTheme());
    }
}
