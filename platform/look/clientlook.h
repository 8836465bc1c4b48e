#ifndef CLIENTLOOK_H
#define CLIENTLOOK_H

#include <QFont>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStringList>

// The client's windows were drawn and sized for one look: Qt's Fusion style with its palette and its own icons, the
// client's font at its size (FontSubstitution), a box's buttons in Windows' order. A desktop's Qt theme gives every
// Qt program its own: KDE Plasma's the Breeze style (wider tabs, taller buttons), Noto Sans at 10 points, its colour
// scheme (a dark one paints white texts on the client's white panels), its icons and KDE's button order; GTK's,
// under GNOME and Xfce, its font at 10 or 11 points and GNOME's button order. Texts then stand taller than the
// boxes laid out for them. So the client keeps its own look whatever the desktop, also when a KDE desktop gives its
// look again as its settings change; and it takes from the desktop what a student relies on and the look does not
// depend on: the input method (a Chinese one types into the client as anywhere), the scale (the font resolution and
// Qt's scale factors size the look), the double-click time, the drag distance, single-click opening and the keys.
namespace ClientLook {
// Once the application is made: the look, and a watch that puts it back whenever something changes it.
void install();
// What of the look differs from the client's now (empty when nothing does), for the watch and the tests.
QStringList departures();
// The client's palette: Fusion's, every colour its own.
QPalette palette();
// The families of the icon theme the client looks its boxes' icons up in: none that a desktop's theme names, so
// that they are Qt's own.
QString iconTheme();
} // namespace ClientLook

// Fusion, with the hints a desktop's theme would otherwise give it held to the client's.
class ClientStyle : public QProxyStyle
{
    Q_OBJECT
public:
    ClientStyle();
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
        QStyleHintReturn *returnData = nullptr) const override;
};

// Puts the look back, once the event loop has done what changed it: a desktop's theme replaces the style, the
// palette and the fonts when its settings change (KDE's does so on its change notices).
class ClientLookWatch : public QObject
{
    Q_OBJECT
public:
    explicit ClientLookWatch(QObject *parent = nullptr);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Sets what differs; told in the log when it is not the first time.
    void restore(bool tell = true);

private:
    void schedule();

    bool m_scheduled = false;
};

#endif // CLIENTLOOK_H
