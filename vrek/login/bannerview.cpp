/*
 * A flat, clickable button that paints a banner picture and opens the banner's web link when
 * clicked. At construction it shows the pair cached in ./banner (one .jpg and one .json) or,
 * failing that, the built-in picture. `requestBanner` posts for the banner description ("json").
 * When that description is valid and differs from the cached one, it fetches the picture
 * ("image"), writes both files to the cache, and shows the new banner no sooner than
 * `m_switchDelayMs` after the request. `m_candidate` and `m_candidateBytes` carry the description
 * from the first reply to the second, while `m_cached` describes what is on disk. A failure that
 * never reached the server is retried with doubling delays.
 */
#include "vrek/login/bannerview.h"

#include "vrek/utils/globalvalue.h"
#include "vrek/utils/httprequest.h"
#include "vrek/viewui/focusring.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QTimer>

const char *const BannerView::cacheFolder = "./banner";
const char *const BannerView::defaultPicture = "://vrek/image/login/bg2.jpg";

BannerView::BannerView(QWidget *parent)
    : QPushButton(parent)
    , m_defaultPicture(QString::fromLatin1(defaultPicture))
    , m_defaultLink(QString("http://%1").arg(g_fileHost))
    , m_request(new HttpRequest(this))
    , m_retryTimer(new QTimer(this))
{
    // Single-shot, because `retryLater` schedules each retry itself.
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &BannerView::sendRequest);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); // a picture, not a one-line button
    // Reached with Tab, the banner shows that it is the one Space opens, whatever its picture.
    new FocusRing(this);
    connect(m_request, &HttpRequest::signalFinish, this, &BannerView::slotHttpFinish);
    connect(this, &QPushButton::clicked, this, &BannerView::slotButtonClicked);
    readCache();
    if (m_cached.isValid() && !m_picture.isNull())
        return;
    // Cleared so `m_cached` never describes a picture that is not the one shown.
    m_cached.clear();
    showBanner(m_defaultPicture, m_defaultLink);
}

void BannerView::readCache()
{
    QDir dir(QString::fromLatin1(cacheFolder));
    if (!dir.exists())
        return;
    const QStringList files = dir.entryList({ "*.jpg", "*.json" }, QDir::Files);
    // The cache is used only when exactly two files match the patterns; any other count deletes
    // them all. Two .jpg files pass this check, but then the description stays empty, fails to
    // parse, and nothing is used.
    if (files.size() != 2) {
        for (const QString &file : files)
            dir.remove(file);
        return;
    }
    QPixmap picture;
    QByteArray json;
    for (const QString &file : files) {
        if (file.endsWith(".jpg")) {
            picture.load(dir.filePath(file));
        } else {
            QFile f(dir.filePath(file));
            if (f.open(QIODevice::ReadOnly))
                json = f.readAll();
        }
    }
    // On failure the files stay on disk and the default banner is shown.
    if (picture.isNull() || !m_cached.parse(json) || !m_cached.isValid()) {
        m_cached.clear();
        return;
    }
    m_picture = picture;
    m_link = m_cached.link();
}

QUrl BannerView::bannerListUrl() const
{
    // The port comes from `m_port` if it is non-zero, else from `g_filePort` if that parses to a
    // value from 1 to 65535, else from `bannerPort`. A `g_filePort` of "70000" therefore falls
    // back to `bannerPort`.
    quint16 port = m_port;
    if (port == 0) {
        bool ok = false;
        const uint filePort = g_filePort.toUInt(&ok);
        port = ok && filePort > 0 && filePort <= 65535 ? quint16(filePort) : bannerPort;
    }
    return QUrl(QString("http://%1:%2/vSocket/socket/getBanners").arg(g_fileHost).arg(port));
}

void BannerView::requestBanner()
{
    // A fresh request cancels any pending retry and resets the count.
    m_retryTimer->stop();
    m_retries = 0;
    sendRequest();
}

void BannerView::sendRequest()
{
    // The clock restarts on every send, retries included, so the switch delay counts from the last
    // attempt at the description.
    m_requestClock.restart();
    m_request->post("json", bannerListUrl(), QByteArray(), requestLimitMs);
}

void BannerView::retryLater()
{
    if (m_retries >= retryLimit || m_retryTimer->isActive())
        return;
    // The delay doubles with each try: with a first delay d, the waits are d, 2d, 4d and so on,
    // until `retryLimit` tries have been made. While a retry is already pending, a further failure
    // adds none.
    const int wait = m_retryFirstDelayMs << m_retries;
    ++m_retries;
    qInfo() << "the file server did not answer, the banner is asked again in" << wait << "ms, try" << m_retries;
    m_retryTimer->start(wait);
}

void BannerView::slotHttpFinish(QNetworkReply::NetworkError error, const QString &requsetName, const QByteArray &data)
{
    qDebug() << "requsetName:" << requsetName << "error:" << error;
    if (error != QNetworkReply::NoError) {
        // Codes below 100 are the network's: nothing came from the server (it may not listen yet, as when it
        // starts after the client). A server that answered with an error is not asked again.
        if (error < QNetworkReply::ProxyConnectionRefusedError)
            retryLater();
        return;
    }
    if (requsetName == "json") {
        m_candidate.clear();
        // Nothing is fetched when the description fails to parse, is invalid, or matches the
        // cached one.
        if (!m_candidate.parse(data) || !m_candidate.isValid() || !m_candidate.differsFrom(m_cached))
            return;
        if (!isOpenableLink(QUrl(m_candidate.image()))) {
            qWarning() << "the banner picture is not on a web server, not fetched:" << m_candidate.image();
            return;
        }
        // The raw reply is kept so it can be written unchanged as the cached .json.
        m_candidateBytes = data;
        m_request->get("image", QUrl(m_candidate.image()), requestLimitMs);
        return;
    }
    if (requsetName != "image")
        return;
    QPixmap picture;
    // The picture must decode and be written to the cache before it is shown. If either step
    // fails, the current banner stays.
    if (!picture.loadFromData(data) || !saveCache(picture))
        return;
    m_downloaded = picture;
    m_cached.copyFrom(m_candidate);
    const QString link = m_candidate.link();
    // For example, with a 3000 ms switch delay and 1200 ms elapsed, the new banner appears 1800 ms
    // later. With 4000 ms elapsed the wait is negative and it appears at once; an invalid clock
    // also gives a wait of 0.
    const qint64 wait = m_switchDelayMs - (m_requestClock.isValid() ? m_requestClock.elapsed() : m_switchDelayMs);
    if (wait <= 0) {
        showBanner(picture, link);
        return;
    }
    QPointer<BannerView> self(this);
    QTimer::singleShot(int(wait), this, [self, picture, link] {
        if (self)
            self->showBanner(picture, link);
    });
}

bool BannerView::saveCache(const QPixmap &picture)
{
    QDir dir(QString::fromLatin1(cacheFolder));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        qWarning() << "the banner folder cannot be made";
        return false;
    }
    // Both files are named after the candidate's id, and the picture is re-encoded as JPG whatever
    // format it arrived in.
    const QString base = QString::number(m_candidate.id());
    const QString pictureName = base + ".jpg";
    const QString jsonName = base + ".json";
    if (!picture.save(dir.filePath(pictureName), "JPG")) {
        qWarning() << "the banner picture cannot be saved";
        return false;
    }
    QFile json(dir.filePath(jsonName));
    // A partial write counts as a failure. The new picture is then removed so the folder never
    // keeps a lone .jpg.
    if (!json.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || json.write(m_candidateBytes) != m_candidateBytes.size()) {
        qWarning() << "the banner description cannot be saved";
        dir.remove(pictureName);
        return false;
    }
    json.close();
    // The other files are removed only after both new files are written, leaving exactly the pair
    // that `readCache` expects.
    for (const QString &file : dir.entryList(QDir::Files)) {
        if (file != pictureName && file != jsonName)
            dir.remove(file);
    }
    return true;
}

void BannerView::showBanner(const QPixmap &picture, const QString &link)
{
    m_picture = picture;
    m_link = link;
    update();
}

bool BannerView::isOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

void BannerView::slotButtonClicked()
{
    // Checked again on each click, because `m_link` may come from the cache or from the defaults.
    const QUrl url(m_link);
    if (!isOpenableLink(url)) {
        qWarning() << "the banner link is not a web page, not opened:" << m_link;
        return;
    }
    QDesktopServices::openUrl(url);
}

void BannerView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::white);
    // The picture is stretched to the widget without keeping its aspect ratio, and rescaled on
    // every paint. With no picture, the widget shows plain white.
    if (!m_picture.isNull())
        painter.drawPixmap(rect(), m_picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
