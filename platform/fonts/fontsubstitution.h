#ifndef FONTSUBSTITUTION_H
#define FONTSUBSTITUTION_H

#include <QFont>
#include <QString>
#include <QStringList>

// The client was laid out for one CJK font, WenQuanYi Micro Hei (a package it needs), at 9 points: its pixel-sized
// boxes hold that font's lines. Where it is installed the client draws with it whatever the desktop prefers: the
// Windows families the client names ("微软雅黑", "黑体", Arial ...) and the application's own font. Left to
// fontconfig, a family that is not installed and the desktop's default font become whatever the desktop prefers
// (Noto Sans CJK's lines are a fifth taller), and a desktop's size (KDE's 10 points, GNOME's 11) makes every line
// taller still. Without it, the desktop's fonts are used, at the client's size. Points follow the screen's font
// resolution, so a desktop's scale still makes the texts larger.
namespace FontSubstitution {
QString substituteFamily();
QStringList substitutedFamilies();
// The size the client's boxes were laid out for.
constexpr int pointSize = 9;
// The application's font: the substitute family where it is installed, else the desktop's sans serif, at pointSize.
QFont applicationFont();
// Enters the substitutions and, once the application exists, makes applicationFont() the font of every widget; the
// program calls it once at start (through ClientLook), tests call it before they render text.
void install();
} // namespace FontSubstitution

#endif // FONTSUBSTITUTION_H
