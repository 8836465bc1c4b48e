#ifndef DESKTOPFONT_H
#define DESKTOPFONT_H

// The desktop's default font a test was started with: CTest gives the text-fit tests a fontconfig file of their own
// (FONTCONFIG_FILE) that makes a Chinese family the desktop's choice, and names the family in TAVI_TEST_FONT (see
// cmake/VrekTest.cmake). Header only.
#include <QFont>
#include <QFontInfo>
#include <QString>

namespace DesktopFont {
// The family the test was started with; empty when it runs with the machine's own fonts.
inline QString family()
{
    return qEnvironmentVariable("TAVI_TEST_FONT");
}

// Empty when the desktop's font is the one named, else what is wrong: the family's package missing, or the file not
// read, would have the test judge another desktop than the one it names. Needs the application.
inline QString mismatch()
{
    if (family().isEmpty())
        return QString();
    const QString found = QFontInfo(QFont(QStringLiteral("Sans Serif"))).family();
    if (found == family())
        return QString();
    return QStringLiteral("the desktop's font is %1, not %2 (is its package installed? FONTCONFIG_FILE %3)")
        .arg(found, family(), qEnvironmentVariable("FONTCONFIG_FILE"));
}
} // namespace DesktopFont

#endif // DESKTOPFONT_H
