#ifndef FFMPEGCHECK_H
#define FFMPEGCHECK_H

#include <QString>

class QWidget;

// What a window asks before a feature that needs FFmpeg (a class, with its streams, devices and recorder): the
// one loader's answer, and when FFmpeg cannot be had, the box that names the missing library (owned by the
// window that asked) and the log line.
namespace FfmpegCheck {
// How long a class's entry waits for a load under way on another thread.
constexpr int loadWaitMs = 15000;
// Waits for the load under way, at most waitMs (or loads); true when FFmpeg can be used, otherwise tells (a missing
// library, or a load that has not ended) and returns false.
bool readyOrTold(QWidget *owner, int waitMs = loadWaitMs);
// The box's text for the loader's failure, or for a load still under way.
QString failureText();
} // namespace FfmpegCheck

#endif // FFMPEGCHECK_H
