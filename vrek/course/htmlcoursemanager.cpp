/*
 * Opens a slide deck that was converted to web pages and drives it through the deck's Presentation
 * script, on top of the page, layer and message handling of PageCourseManager. openHtmlFile checks
 * the folder, entry page, page picture and outline in turn, and any failure leaves nothing open.
 * It then restores the remembered page and step, sends the open and zoom messages, loads the page
 * and starts the status poll. slotHtmlMsTimeOut stops the poll at the first valid answer, sets
 * m_loaded and jumps the deck to the stored place. Before that, step and zoom changes only update
 * the stored place, the board layer and the messages; the deck's script is not called until
 * m_loaded is set.
 */
#include "vrek/course/htmlcoursemanager.h"

#include "vrek/course/localcontentaccessmanager.h"
#include "vrek/paint/drawboard.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

namespace {
// Both paths are appended to the course folder. The picture's size becomes the page size.
const char *const outlinePath = "/data/pres/outline.xml";
const char *const picturePath = "/data/pres/sb1.jpg";
} // namespace

HtmlCourseManager::HtmlCourseManager(DrawBoard *board, QWebView *view, QLabel *label, QObject *parent, int pollMs)
    : PageCourseManager(board, label, parent)
    , m_webView(view)
    , m_pollTimer(new QTimer(this))
{
    m_logReplayUser = true;
    // A disabled view takes no mouse or key input, so the deck moves only through the script calls
    // made here.
    view->setEnabled(false);
    QWebSettings::setMaximumPagesInCache(0);
    // A shared deck is not trusted: no plugins, and its local pages reach no remote address.
    view->page()->setNetworkAccessManager(new LocalContentAccessManager(view->page()));
    QWebSettings *settings = view->settings();
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    settings->setAttribute(QWebSettings::JavaEnabled, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    // The course scroll area moves the deck; a frame scrolled on its own would leave the board behind.
    view->page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    view->page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    // The poll is started by openHtmlFile, not here.
    m_pollTimer->setInterval(pollMs);
    connect(m_pollTimer, &QTimer::timeout, this, &HtmlCourseManager::slotHtmlMsTimeOut);
}

HtmlCourseManager::~HtmlCourseManager()
{
    m_pollTimer->stop();
}

QString HtmlCourseManager::findEntryPage(const QString &folder)
{
    const QFileInfoList files
        = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        // The comparison is exact and case-sensitive, so "page.HTML" and "page.htm" are passed
        // over.
        if (file.suffix() == QLatin1String("html"))
            return file.absoluteFilePath();
    }
    return QString();
}

int HtmlCourseManager::readPageCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QDomDocument document;
    // The parse result is not checked; only the node count below decides.
    document.setContent(QString::fromUtf8(file.readAll()));
    // The first node is the XML declaration; the root follows it. Without a declaration there is no second node.
    const QDomNodeList topNodes = document.childNodes();
    if (topNodes.size() < 2)
        return 0;
    const QDomNodeList slides = topNodes.at(1).childNodes();
    int count = 0;
    for (int i = 0; i < slides.size(); ++i) {
        const QDomNode node = slides.at(i);
        // Whitespace text between slide elements is not counted. For a root holding "\n <s/>\n
        // <s/>\n", there are five child nodes, three of them blank text, giving a count of 2.
        if (!(node.isText() && node.nodeValue().trimmed().isEmpty()))
            ++count;
    }
    return count;
}

QVariant HtmlCourseManager::evaluate(const QString &script) const
{
    // The status poll reads an invalid result as "not ready yet".
    if (!m_webView)
        return QVariant();
    return m_webView->page()->mainFrame()->evaluateJavaScript(script);
}

void HtmlCourseManager::jumpToAnim(int stepId, int pageId) const
{
    // The deck numbers its slides from 1 and this class from 0, so page 2 at step 1 becomes
    // JumpToAnim(1, 3).
    evaluate(QStringLiteral("Presentation.JumpToAnim(%1, %2)").arg(stepId).arg(pageId + 1));
}

void HtmlCourseManager::scaleContent(double displayScale)
{
    // The deck's pages are laid out in its own pixels, as many as its page picture has: zoomed by the board's scale,
    // a slide fills the content exactly as the picture under it does, whatever the screen's resolution or the
    // desktop's scale.
    if (m_webView && !qFuzzyCompare(m_webView->zoomFactor(), displayScale))
        m_webView->setZoomFactor(displayScale);
}

void HtmlCourseManager::storePlace()
{
    // The base class stores the page; the step is added here.
    PageCourseManager::storePlace();
    m_fileGraphSetHash.setStepId(m_fileIdAll, quint32(m_stepId));
}

bool HtmlCourseManager::openHtmlFile(const QString &fileIdAll, GlobalEnum::PPMFromType from)
{
    qInfo() << "fileIdAll:" << fileIdAll << "from:" << from;
    m_fileIdAll = fileIdAll;
    const QString folder = courseFolder(fileIdAll);
    const QString entryPage = folder.isEmpty() ? QString() : findEntryPage(folder);
    if (entryPage.isEmpty()) {
        qWarning() << "htmlFile is null!";
        leaveFile();
        return false;
    }
    const QImage picture(folder + picturePath);
    if (picture.size().isEmpty()) {
        qWarning() << "htmlSize = 0!";
        leaveFile();
        return false;
    }
    const int pageCount = readPageCount(folder + outlinePath);
    if (pageCount == 0) {
        qWarning() << "pageCount = 0!";
        leaveFile();
        return false;
    }
    if (!enterFile(pageCount)) {
        qWarning() << "pageCount error! pageCount:" << pageCount;
        leaveFile();
        return false;
    }
    m_htmlFile = entryPage;
    m_pagePicture = picture;
    m_pageSize = picture.size();
    if (m_board)
        m_board->setDefaultSize(m_pageSize);
    // The place comes from the file table, which slotSetHtmlStep or an earlier visit may have
    // filled.
    int pageId = int(m_fileGraphSetHash.selectPageId(fileIdAll));
    int stepId = int(m_fileGraphSetHash.selectStepId(fileIdAll));
    // A remembered page 12 in a 10-page deck falls back to page 0, step 0.
    if (pageId < 0 || pageId >= pageCount) {
        qWarning() << "the remembered pageId error! pageId:" << pageId << "pageCount:" << pageCount;
        pageId = 0;
        stepId = 0;
    }
    m_stepId = stepId;
    // storeLeft is false because the board still holds the previous file's layer, which must not
    // be filed under a page of this file.
    switchBoardToPage(pageId, false);
    // Writes the place back, so the fallback also replaces the out-of-range value in the table.
    storePlace();

    const PPtMessage openMessage = message(PPtMessage::OpenFile);
    sendByRule(openMessage, from);
    sendOpenRate(openMessage, from);

    // Until the poll answers, step changes reach only the stored place.
    m_loaded = false;
    if (m_webView) {
        // The page before answers no status poll for the new one.
        m_webView->setUrl(QUrl(QStringLiteral("about:blank")));
        m_webView->load(QUrl::fromLocalFile(m_htmlFile));
    }
    m_pollTimer->start();
    // Lays the new page picture out at the current rate.
    layOut();
    return true;
}

bool HtmlCourseManager::closeHtmlFile()
{
    if (isFileEntered())
        storeCurrentLayer();
    else
        qWarning() << "no deck open! fileIdAll:" << m_fileIdAll;
    if (m_webView)
        m_webView->setUrl(QUrl(QStringLiteral("about:blank")));
    m_pollTimer->stop();
    return true;
}

void HtmlCourseManager::slotHtmlMsTimeOut()
{
    // The poll keeps firing every interval until the script answers.
    if (!evaluate(QStringLiteral("Presentation.CurrentStatus()")).isValid()) {
        qDebug() << "Invalid res";
        return;
    }
    m_pollTimer->stop();
    m_loaded = true;
    // Reads the table rather than m_stepId. Steps taken while loading have already been stored
    // there by changePlace.
    jumpToAnim(int(m_fileGraphSetHash.selectStepId(m_fileIdAll)), int(m_fileGraphSetHash.selectPageId(m_fileIdAll)));
    layOut();
}

void HtmlCourseManager::changePlace(int pageId, int stepId, GlobalEnum::PPMFromType from)
{
    // Only a different page changes the board layer. storeLeft keeps the marks of the page being
    // left.
    if (pageId != m_pageId)
        switchBoardToPage(pageId, true);
    m_stepId = stepId;
    storePlace();
    sendByRule(message(PPtMessage::PageChange), from);
}

bool HtmlCourseManager::changeHtmlStep(int pageId, int stepId, GlobalEnum::PPMFromType from)
{
    if (pageId < 0 || pageId >= m_pageCount || !isFileEntered()) {
        qWarning() << "pageId:" << pageId << "pageCount:" << m_pageCount;
        return false;
    }
    // Computed before changePlace overwrites m_stepId. For page 3 at step 4, a request for page 3
    // step 3 calls Prev() instead of a jump.
    const bool backOneStep = pageId == m_pageId && stepId + 1 == m_stepId;
    // A change from the server is shown in the page box too.
    if (from == GlobalEnum::PPMServer)
        emit signalSetPageCombox(pageId, m_pageCount);
    changePlace(pageId, stepId, from);
    if (m_loaded) {
        if (backOneStep)
            evaluate(QStringLiteral("Presentation.Prev()"));
        else
            jumpToAnim(stepId, pageId);
    }
    return true;
}

bool HtmlCourseManager::frontHtmlStep(GlobalEnum::PPMFromType from)
{
    if (!isFileEntered()) {
        qWarning() << "no deck open!";
        return false;
    }
    bool ok = false;
    // Only a numeric answer lets the step go back; otherwise nothing changes.
    evaluate(QStringLiteral("Presentation.ClickCount()")).toUInt(&ok);
    if (!ok) {
        qWarning() << "Presentation.ClickCount() toUInt failed!";
        return false;
    }
    int pageId = m_pageId;
    int stepId = m_stepId;
    // Step 2 goes to step 1. Page 3 at step 0 goes to page 2, step 0. Page 0 at step 0 is refused.
    if (stepId > 0) {
        --stepId;
    } else if (pageId > 0) {
        --pageId;
        stepId = 0;
    } else {
        qWarning() << "pageId <= 0!";
        return false;
    }
    changePlace(pageId, stepId, from);
    // A step that ends at 0 is reached by jumping to the page start.
    if (stepId > 0)
        evaluate(QStringLiteral("Presentation.Prev()"));
    else
        jumpToAnim(0, pageId);
    return true;
}

bool HtmlCourseManager::nextHtmlStep(GlobalEnum::PPMFromType from)
{
    if (!isFileEntered()) {
        qWarning() << "no deck open!";
        return false;
    }
    bool ok = false;
    const uint count = evaluate(QStringLiteral("Presentation.ClickCount()")).toUInt(&ok);
    if (!ok) {
        qDebug() << "Presentation.ClickCount() toUInt failed!";
        return false;
    }
    int pageId = m_pageId;
    int stepId = m_stepId;
    // With a ClickCount of 3, steps 0 to 2 advance by one. At step 3 the deck moves to the next
    // page's step 0, or is refused on the last page.
    if (uint(stepId) < count) {
        ++stepId;
    } else if (pageId + 1 >= m_pageCount) {
        qDebug() << "pageId >= pageCount!";
        return false;
    } else {
        ++pageId;
        stepId = 0;
    }
    changePlace(pageId, stepId, from);
    jumpToAnim(stepId, pageId);
    return true;
}

bool HtmlCourseManager::changeHtmlRate(int rate, GlobalEnum::PPMFromType from)
{
    takeRate(rate, from);
    // Before loading, the rate is applied by the layout in slotHtmlMsTimeOut.
    if (m_loaded)
        layOut();
    return true;
}

void HtmlCourseManager::slotSendHtmlLate(const QString &userId)
{
    sendPlaceLate(userId);
}

void HtmlCourseManager::slotSetHtmlStep(const QString &fileIdAll, int pageId, int stepId)
{
    // Writes the place of any file, which its next open then reads.
    m_fileGraphSetHash.setPageId(fileIdAll, quint32(pageId));
    m_fileGraphSetHash.setStepId(fileIdAll, quint32(stepId));
}

void HtmlCourseManager::slotSetHtmlRate(int rate)
{
    // No layout or message follows; the rate takes effect at the next layOut.
    m_rate = rate;
}
