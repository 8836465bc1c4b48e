#ifndef FONTSUBSTITUTION_H
#define FONTSUBSTITUTION_H

#include <QString>
#include <QStringList>

// The client was laid out for one CJK font, WenQuanYi Micro Hei (a package it needs): its pixel-sized boxes hold
// that font's lines. Where it is installed the client draws with it whatever the desktop prefers: the Windows
// families the client names ("微软雅黑", "黑体", Arial ...) and the application's own font, which keeps the desktop's
// size. Left to fontconfig, a family that is not installed and the desktop's default font become whatever the
// desktop prefers (Noto Sans CJK's lines are a fifth taller). Without it, the desktop's fonts are used.
namespace FontSubstitution {
QString substituteFamily();
QStringList substitutedFamilies();
// Enters the substitutions and, once the application exists and the family is installed, makes it the
// application's font; the program calls it once at start, tests call it before they render text.
void install();
} // namespace FontSubstitution

#endif // FONTSUBSTITUTION_H
