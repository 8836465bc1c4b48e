#include "vrek/viewui/ffmpegcheck.h"

#include "platform/lazyffmpeg/ffmpegloader.h"
#include "vrek/viewui/plaintext.h"

#include <QDebug>
#include <QWidget>

QString FfmpegCheck::failureText()
{
    if (FfmpegLoader::status() == FfmpegLoader::Loading)
        return QStringLiteral("运行库 %1 仍在加载，暂时无法进入课堂。请稍后再试。").arg(FfmpegLoader::loadingLibrary());
    const QString library = FfmpegLoader::missingLibrary();
    const QString function = FfmpegLoader::missingFunction();
    if (!function.isEmpty())
        return QStringLiteral("运行库 %1 缺少函数 %2，无法进入课堂。请重新安装本程序。").arg(library, function);
    return QStringLiteral("缺少运行库 %1，无法进入课堂。请重新安装本程序。").arg(library);
}

bool FfmpegCheck::readyOrTold(QWidget *owner, int waitMs)
{
    // The load started aside at the program's start is over long before a click, but one stuck in the dynamic
    // loader would hold the window without a word: after the wait the user is told, and may try again.
    if (FfmpegLoader::waitLoaded(waitMs))
        return true;
    if (FfmpegLoader::status() == FfmpegLoader::Loading)
        qWarning().noquote() << "the class is not entered: FFmpeg is still loading after" << waitMs
                             << "ms:" << FfmpegLoader::loadingLibrary();
    else
        qWarning().noquote() << "the class is not entered: FFmpeg cannot be loaded:" << FfmpegLoader::missingLibrary()
                             << FfmpegLoader::missingFunction() << FfmpegLoader::reason();
    PlainText::message(owner ? owner->window() : nullptr, QMessageBox::Critical, QStringLiteral("提示"), failureText());
    return false;
}
