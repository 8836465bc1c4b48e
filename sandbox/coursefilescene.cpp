/*
 * Builds three course files for the classroom sandbox in a folder of its own (m_dir): an HTML
 * slide deck with its outline and background picture, three JPG exercise pages, and a generated
 * MP4 clip. Each is zipped, added to the file server scene as a shared archive, and its id kept in
 * m_fileIds. install() makes the first two at once and starts the clip; clipFinished() shares the
 * clip, marks the files ready and emits filesReady. A lesson join arms a delayed share: if the
 * files are ready by then, the share lines go to the class, otherwise the share waits in
 * m_sharePending until the clip finishes. m_generation ties each delayed share to the join that
 * armed it, so a later join or a leave voids it.
 */
#include "sandbox/coursefilescene.h"

#include "sandbox/clipmaker.h"
#include "tests/support/fakeclassroomserver.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <quazip/JlCompress.h>

namespace {
// The deck's own script: slides are the ".slide" blocks, animation steps the ".anim" items of a slide.
const char *const deckPage = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>分数的初步认识</title>
<style>
body { margin: 0; background: #ffffff; font-family: "WenQuanYi Micro Hei", sans-serif; }
.slide { display: none; width: 960px; height: 540px; position: relative; background: url(data/pres/sb1.jpg); }
.slide.on { display: block; }
h1 { margin: 0; padding: 60px 80px 20px; color: #1f5fa8; font-size: 44px; }
p { margin: 0; padding: 12px 80px; font-size: 30px; color: #333333; }
.anim { visibility: hidden; }
.anim.shown { visibility: visible; }
</style>
<script>
var Presentation = (function () {
    var slide = 1;
    var step = 0;
    function slides() { return document.querySelectorAll('.slide'); }
    function items(n) { return slides()[n - 1].querySelectorAll('.anim'); }
    function show() {
        var all = slides();
        for (var i = 0; i < all.length; ++i) {
            all[i].className = i + 1 === slide ? 'slide on' : 'slide';
            var anims = items(i + 1);
            for (var j = 0; j < anims.length; ++j)
                anims[j].className = i + 1 === slide && j < step ? 'anim shown' : 'anim';
        }
    }
    return {
        CurrentStatus: function () { return slide + ':' + step; },
        ClickCount: function () { return items(slide).length; },
        JumpToAnim: function (s, n) {
            var count = slides().length;
            slide = Math.max(1, Math.min(count, n));
            step = Math.max(0, Math.min(items(slide).length, s));
            show();
        },
        Prev: function () {
            if (step > 0) {
                --step;
            } else if (slide > 1) {
                --slide;
                step = items(slide).length;
            }
            show();
        }
    };
})();
// Shown where the player has put it already, if it jumped before the page had loaded.
window.onload = function () {
    var at = Presentation.CurrentStatus().split(':');
    Presentation.JumpToAnim(+at[1], +at[0]);
};
</script>
</head>
<body>
<div class="slide"><h1>分数的初步认识</h1><p>三年级 数学</p><p class="anim">把一个整体平均分成几份</p></div>
<div class="slide"><h1>认识二分之一</h1><p class="anim">一个月饼平均分成 2 份</p><p class="anim">每份是它的 1/2</p></div>
<div class="slide"><h1>练一练</h1><p class="anim">涂色表示 1/4</p><p class="anim">比较 1/2 和 1/3 的大小</p></div>
</body>
</html>
)";

// One entry per slide of deckPage, in the same index order and with the same headings as its three
// .slide blocks; makeHtmlDeck writes it to data/pres/outline.xml beside the page.
const char *const outlineXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<outline>
  <slide index="1" title="分数的初步认识"/>
  <slide index="2" title="认识二分之一"/>
  <slide index="3" title="练一练"/>
</outline>
)";

// Creates the parent folders first, since QFile does not; true only if the file opened and every
// byte of content was written, so a short write counts as failure. An existing file is
// overwritten.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Pictures without text: the sandbox runs without a window system's fonts.
QImage slidePicture()
{
    // 960 by 540, the size the deck's CSS gives a .slide, which loads this picture as its
    // background.
    QImage image(960, 540, QImage::Format_RGB32);
    image.fill(QColor("#fdfaf2"));
    QPainter painter(&image);
    painter.fillRect(0, 0, 960, 36, QColor("#1f5fa8"));
    painter.fillRect(0, 504, 960, 36, QColor("#e3ecf7"));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#f6c342"));
    // Angles are in sixteenths of a degree: 180 * 16 is a half turn, so the two calls draw the
    // upper and lower halves of one 160-pixel circle in two colours.
    painter.drawPie(QRect(760, 320, 160, 160), 0, 180 * 16);
    painter.setBrush(QColor("#f3dfa2"));
    painter.drawPie(QRect(760, 320, 160, 160), 180 * 16, 180 * 16);
    return image;
}

QImage pagePicture(int page)
{
    QImage image(800, 1100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 0, 800, 90, QColor("#1aa260"));
    painter.setPen(QPen(QColor("#c8c8c8"), 2));
    // Rules every 60 pixels from y = 180 while y < 1040, so 15 lines, the last at y = 1020.
    for (int y = 180; y < 1040; y += 60)
        painter.drawLine(60, y, 740, y);
    // One large dot per page number.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Dots sit 70 pixels apart on the green header: page 3 gets white dots centred at x = 90, 160
    // and 230.
    for (int i = 0; i < page; ++i)
        painter.drawEllipse(QPoint(90 + i * 70, 45), 20, 20);
    return image;
}
} // namespace

CourseFileScene::CourseFileScene(ClassroomSandbox *sandbox)
    : SandboxScene(sandbox)
{ }

CourseFileScene::~CourseFileScene()
{
    delete m_clipMaker;
}

bool CourseFileScene::install()
{
    m_fileScene = FileScene::of(sandbox());
    // Without a file server there is nothing to share; the rest of the sandbox plays on.
    if (!m_fileScene || !m_dir.isValid()) {
        qWarning() << "the course files have no file server";
        return true;
    }
    // Each deck is built and shared on its own: a failure is only logged and the next file still
    // gets its turn. A failed share adds no id to m_fileIds, so that file is left out of
    // shareLines().
    const QString deck = m_dir.filePath("deck");
    if (!makeHtmlDeck(deck) || !share(QString::fromUtf8("分数的初步认识.pptx"), deck))
        qWarning() << "the html deck could not be made";
    const QString pictures = m_dir.filePath("pictures");
    if (!makePictureDeck(pictures) || !share(QString::fromUtf8("分数练习题.pdf"), pictures))
        qWarning() << "the picture deck could not be made";

    connect(sandbox(), &ClassroomSandbox::lessonJoined, this, &CourseFileScene::onLessonJoined);
    // A leave bumps the generation so a share timer armed by the previous join finds it stale, and
    // it drops a share waiting for the clip.
    connect(sandbox(), &ClassroomSandbox::lessonLeft, this, [this] {
        ++m_generation;
        m_sharePending = false;
    });
    // Started after the lesson signals are connected; clipFinished() later looks at whether a join
    // has already asked for the share.
    startClip();
    return true;
}

bool CourseFileScene::makeHtmlDeck(const QString &folder)
{
    // Stops at the first failure. The picture goes last: QImage::save does not create folders, and
    // writing the outline has already made data/pres, the path the page's CSS loads sb1.jpg from.
    return writeFile(folder + "/index.html", deckPage) && writeFile(folder + "/data/pres/outline.xml", outlineXml)
        && slidePicture().save(folder + "/data/pres/sb1.jpg", "JPG");
}

bool CourseFileScene::makePictureDeck(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    // Writes page_1.jpg to page_3.jpg and gives up at the first picture that fails to save,
    // leaving the pages before it in place.
    for (int page = 1; page <= 3; ++page) {
        if (!pagePicture(page).save(QString("%1/page_%2.jpg").arg(folder).arg(page), "JPG"))
            return false;
    }
    return true;
}

void CourseFileScene::startClip()
{
    const QString folder = m_dir.filePath("clip");
    QDir().mkpath(folder);
    // Builds the encoder command line for a given output path: a lavfi testsrc2 source of 480x270
    // at 25 frames per second lasting clipSeconds, H.264 in yuv420p, with +faststart putting the
    // index at the front of the file.
    const auto arguments = [](const QString &path) {
        return QStringList { "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            QString("testsrc2=size=480x270:rate=25:duration=%1").arg(clipSeconds), "-c:v", "libx264", "-pix_fmt",
            "yuv420p", "-preset", "ultrafast", "-crf", "30", "-movflags", "+faststart", path };
    };
    m_clipMaker = new ClipMaker(sandbox()->cacheDir(), "course-clip.mp4", arguments, this);
    // Connected before start(), so a finish reported from within start() still reaches
    // clipFinished().
    connect(m_clipMaker, &ClipMaker::finished, this, &CourseFileScene::clipFinished);
    m_clipMaker->start(folder + "/clip.mp4", clipTimeoutMs);
}

void CourseFileScene::clipFinished(bool ok)
{
    // Only the first finish counts: later calls return before sharing the clip a second time or
    // emitting filesReady twice.
    if (m_ready)
        return;
    m_ready = true;
    // A failed clip still counts as ready, so a waiting share goes out with the other files.
    if (!ok || !share(QString::fromUtf8("分数动画.mp4"), m_dir.filePath("clip")))
        qWarning() << "the course video could not be made";
    emit filesReady();
    // A join whose delay ran out before this point left m_sharePending set; its share is done here
    // instead.
    if (m_sharePending) {
        m_sharePending = false;
        shareWithClass();
    }
}

void CourseFileScene::shareWithClass()
{
    // Sends every line from shareLines() in one call, then announces the share.
    sandbox()->classroom()->sendLines(shareLines());
    emit filesShared();
}

bool CourseFileScene::share(const QString &fileName, const QString &folder)
{
    // The archive lies beside the folder, as folder + ".zip" (deck.zip for the deck), and
    // compressDir takes subfolders such as data/pres along.
    const QString zipPath = folder + ".zip";
    if (!JlCompress::compressDir(zipPath, folder, true))
        return false;
    QFile zip(zipPath);
    if (!zip.open(QIODevice::ReadOnly))
        return false;
    // The whole archive is read into memory and handed to the file scene under the given file
    // name; only the returned id is kept.
    m_fileIds << m_fileScene->addSharedArchive(fileName, zip.readAll());
    return true;
}

QString CourseFileScene::fileIdOfType(int courseType) const
{
    // No file scene, or none of this scene's files of that course type, gives an empty id. Files
    // shared by others are skipped through m_fileIds, and the first match in sharedFiles() order
    // wins.
    if (!m_fileScene)
        return QString();
    for (const FileScene::SharedFile &file : m_fileScene->sharedFiles()) {
        if (file.courseType == courseType && m_fileIds.contains(file.fileIdAll()))
            return file.fileIdAll();
    }
    return QString();
}

QStringList CourseFileScene::shareLines() const
{
    QStringList lines;
    // One tab-joined line per file this scene shared, in the file scene's order, then the file
    // scene's own list line; files from other scenes are left out.
    for (const FileScene::SharedFile &file : m_fileScene->sharedFiles()) {
        if (m_fileIds.contains(file.fileIdAll()))
            lines << QStringList { "4", "0", file.fileName, file.fileIdAll(), m_fileScene->fileUrl(file), "1" }.join(
                '\t');
    }
    lines << m_fileScene->fileListLine();
    return lines;
}

void CourseFileScene::onLessonJoined()
{
    // Each join takes a new generation and drops any earlier pending share; the timer keeps its
    // own generation, and a later join or leave makes the two differ so the old timer does
    // nothing.
    const quint64 generation = ++m_generation;
    m_sharePending = false;
    QTimer::singleShot(m_shareDelayMs, this, [this, generation] {
        if (generation != m_generation)
            return;
        // Until the video is made (or given up) the teacher waits, so it is shared with the rest.
        if (m_ready)
            shareWithClass();
        else
            m_sharePending = true;
    });
}
