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

void FontSubstitution::install()
{
    for (const QString &family : substitutedFamilies())
        QFont::insertSubstitution(family, substituteFamily());
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        || !QFontDatabase().families().contains(substituteFamily()))
        return;
    QFont font = QGuiApplication::font();
    // The list, which a theme may give, comes before the family.
    font.setFamily(substituteFamily());
    font.setFamilies({ substituteFamily() });
    // A desktop's theme also gives fonts by kind of widget (menus, buttons, labels); QApplication's setter drops
    // them, so that every widget takes this one.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setFont(font);
    else
        QGuiApplication::setFont(font);
}
