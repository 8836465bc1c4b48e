#include "platform/fonts/fontsubstitution.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

QString FontSubstitution::substituteFamily()
{
    return QStringLiteral("WenQuanYi Micro Hei");
}

QStringList FontSubstitution::substitutedFamilies()
{
    return { QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("黑体"),
        QStringLiteral("SimHei"), QStringLiteral("Arial"), QStringLiteral("Agency FB"), QStringLiteral("PingFang SC") };
}

QFont FontSubstitution::applicationFont()
{
    const QString family = QFontDatabase().families().contains(substituteFamily()) ? substituteFamily()
                                                                                     : QStringLiteral("Sans Serif");
    QFont font(family, pointSize);
    // The list, which a theme may give, comes before the family.
    font.setFamilies({ family });
    return font;
}

void FontSubstitution::install()
{
    for (const QString &family : substitutedFamilies())
        QFont::insertSubstitution(family, substituteFamily());
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    const QFont font = applicationFont();
    // A desktop's theme also gives fonts by kind of widget (menus, buttons, labels); QApplication's setter drops
    // them, so that every widget takes this one.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setFont(font);
    else
        QGuiApplication::setFont(font);
}
