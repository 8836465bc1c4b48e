/*
 * Runs the device check. A tip page leads to four steps (system, speaker, microphone, camera),
 * chosen by exclusive buttons in a left column, and then a result page. While the view is shown, a
 * timer refreshes the current step. The system step reads product, processor load, memory, disk
 * and the latency of an HTTP probe; the other steps rebuild their device lists from the catalog.
 * The speaker test writes the sound file into a QAudioOutput about a period at a time, and the
 * microphone test reads a QAudioInput. Both pass their bytes to AudioInfo, whose level fills that
 * step's bar, and the camera previews into a viewfinder. Verdict buttons mark each step, and
 * hiding the view saves the chosen devices.
 */
#include "vrek/class/devicesetview.h"

#include "platform/devicecatalog/devicecatalog.h"
#include "platform/soundcontrol/soundcontrol.h"
#include "platform/systeminfo/systeminfo.h"
#include "vrek/class/audioinfo.h"
#include "vrek/class/deviceinfolabel.h"
#include "vrek/class/volumeprogressbar.h"
#include "vrek/socketclientmanager.h"
#include "vrek/utils/httpclientmanager.h"
#include "vrek/utils/settingconfig.h"
#include "vrek/viewui/combobox.h"
#include "vrek/viewui/httptipmessage.h"

#include <QAudioInput>
#include <QAudioOutput>
#include <QCameraViewfinder>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Written as "1" on every hide. The constructor then opens straight on the steps instead of the
// tip page.
const char *const initialKey = "DeviceSet/initial";
const char *const speakerKey = "AudioDevice/Speaker";
const char *const microphoneKey = "AudioDevice/Micro";
// Holds the camera list's text, which may be cameraOffText when the camera is turned off.
const char *const cameraKey = "CameraDevice/name";
const char *const stereoMixName = "立体声混音";
const char *const cameraOffText = "禁用";
const char *const testSoundFile = ":otherres/w.wav";
const char *const imageFolder = ":/vrek/image/classmanagerview/";
// A probe slower than this shows the timeout text, which fails the network row.
constexpr int highLatencyMs = 1000;
// What the round trip of the probe costs beyond the network.
constexpr int probeOverheadMs = 50;
// The processor and memory rows pass only below this percentage: 79 passes and 80 fails.
constexpr int loadLimitPercent = 80;
// Free space must exceed this, in binary gigabytes.
constexpr double diskLimitGb = 0.5;

// Saved devices are selected only the first time a list is built in a run; later builds keep the user's choice.
bool s_speakRestored = false;
bool s_microRestored = false;
bool s_videoRestored = false;

// Processor times of the previous measurement, for the whole run, how long ago they were taken (invalid: none yet)
// and the load it gave.
SystemInfo::ProcessorTimes s_cpuSample;
QElapsedTimer s_cpuSampleAge;
qint64 s_cpuLoad = 0;
// A measurement against times older than this would be the average since then, not the load now: against none at
// all (the first), the average since the machine started, which an hour of idling keeps far below a load of 98 %.
constexpr int staleSampleMs = 2 * DeviceSetView::refreshIntervalMs;
// setProcessorSampleLifeMs changes this; a negative argument restores staleSampleMs. The value is
// shared by every view in the process.
int s_sampleLifeMs = staleSampleMs;
// How long the load is measured over when the last times are stale: some ten clock ticks of each processor.
constexpr int freshSampleMs = 100;

QString gigabytes(quint64 bytes)
{
    // Binary gigabytes to two places: 536870912 bytes gives "0.50".
    return QString::number(double(bytes) / 1024 / 1024 / 1024, 'f', 2);
}

QString getProductName(SystemInfo &info)
{
    return info.productName();
}

QString getCpuIdentifier(SystemInfo &info)
{
    return info.cpuIdentifier();
}

QString getCpuName(SystemInfo &info)
{
    return info.cpuName();
}

bool cpuSampleStale()
{
    // True before any sample exists and once the last one is older than s_sampleLifeMs.
    // getCpuUsage restarts the age on every read, so refreshes closer together than that measure
    // against the previous refresh.
    return !s_cpuSampleAge.isValid() || s_cpuSampleAge.elapsed() > s_sampleLifeMs;
}

// The times the next load is measured from; false when they cannot be read.
bool takeCpuSample(SystemInfo &info)
{
    SystemInfo::ProcessorTimes start;
    if (!info.processorTimes(start))
        return false;
    s_cpuSample = start;
    s_cpuSampleAge.start();
    return true;
}

// The load since the previous sample, in percent. The counters are compared in full: differences of their low 32
// bits alone wrap within a minute on a machine of several processors (and against the zero sample of the first
// call), which gave loads far below 0 or above 100.
qint64 getCpuUsage(SystemInfo &info)
{
    SystemInfo::ProcessorTimes now;
    if (!info.processorTimes(now))
        return s_cpuLoad;
    // The age restarts even when the figure below is discarded, so the next call measures from
    // this read.
    s_cpuSampleAge.start();
    const qint64 idle = qint64(now.idle - s_cpuSample.idle);
    const qint64 kernel = qint64(now.kernel - s_cpuSample.kernel);
    const qint64 user = qint64(now.user - s_cpuSample.user);
    s_cpuSample = now;
    const qint64 total = kernel + user;
    // No time passed (or the counters went back): the last figure stands.
    if (total <= 0 || idle < 0)
        return s_cpuLoad;
    // With deltas idle 60, kernel 80 and user 40, the total is 120 and (40 - 60 + 80) * 100 / 120
    // gives 50. The result is clamped to 0..100.
    s_cpuLoad = qBound<qint64>(0, (user - idle + kernel) * 100 / total, 100);
    return s_cpuLoad;
}

QString getMemoryInfo(SystemInfo &info, quint64 &available, quint64 &total, quint32 &load)
{
    SystemInfo::MemoryStatus status;
    if (!info.memoryStatus(status))
        status = SystemInfo::MemoryStatus();
    available = status.availableBytes;
    total = status.totalBytes;
    load = status.loadPercent;
    return QString("%1/%2 GB (%3%)").arg(gigabytes(available), gigabytes(total)).arg(load);
}

QString getDiskInfo(SystemInfo &info, quint64 &freeBytes, quint64 &totalBytes)
{
    SystemInfo::DiskSpace space;
    // Measures the drive that holds the current directory. A failed read leaves zeros and an empty
    // drive name.
    if (!info.diskSpace(QDir::currentPath(), space))
        space = SystemInfo::DiskSpace();
    freeBytes = space.freeBytes;
    totalBytes = space.totalBytes;
    return QString("当前磁盘 %1 %2 GB 可用，共 %3 GB").arg(space.drive, gigabytes(freeBytes), gigabytes(totalBytes));
}

// The operating system's width as the identifier of its processor tells it.
QString widthOf(const QString &identifier)
{
    if (identifier.contains("86"))
        return QStringLiteral("32位");
    if (identifier.contains("64"))
        return QStringLiteral("64位");
    return identifier;
}

QString status(bool passed, const char *warning)
{
    // The passed text is the same for every row; only the warning differs.
    return passed ? QStringLiteral("正常") : QString::fromUtf8(warning);
}

// Items of a list whose text names no present device go; whatever the list holds current then is the choice.
void removeStale(ComboBox *list, const QStringList &present, int keepLast)
{
    // Items from index keepLast onward, counting from the end, are never checked. For example,
    // with [A, B, off], present [B] and keepLast 1, B stays and A goes, leaving [B, off] with B
    // current. Every removal first resets the choice to index 0.
    for (int i = list->count() - 1 - keepLast; i >= 0; --i) {
        if (!present.contains(list->itemText(i))) {
            list->setCurrentIndex(0);
            list->removeItem(i);
        }
    }
}

void restoreSaved(ComboBox *list, const char *key, bool &restored)
{
    // Runs only once per list per run, until resetRestoredLists. An empty saved name, or one no
    // longer listed, leaves the current choice untouched.
    if (restored)
        return;
    const QString saved = SettingConfig::getSetting().getValue(key);
    const int index = saved.isEmpty() ? -1 : list->findText(saved);
    if (index >= 0)
        list->setCurrentIndex(index);
    restored = true;
}

void buildAudioList(ComboBox *list, const QList<AudioDeviceEntry> &devices, const char *key, bool &restored)
{
    QStringList present;
    for (const AudioDeviceEntry &device : devices) {
        present.append(device.name);
        // A device already listed under its name keeps its item and selection. The item data is
        // the QAudioDeviceInfo that slotComboBoxCurrentChanged reads back.
        if (list->findText(device.name) < 0)
            list->addItem(device.name, QVariant::fromValue(device.device));
    }
    removeStale(list, present, 0);
    restoreSaved(list, key, restored);
}

QString stepStyle(const char *step)
{
    // The "pass" property selects the picture: suffix _01 for passed, _03 for failed, and _02
    // while the step is checked, whatever its pass state.
    const QString image = QString::fromLatin1(imageFolder) + QString::fromLatin1(step);
    return QString("QPushButton{border:none;font:15px;color:#333333;text-align:left;padding-left:62px;}"
                   "QPushButton[pass=\"1\"]{border-image:url(%1_01.png);}"
                   "QPushButton[pass=\"0\"]{border-image:url(%1_03.png);}"
                   "QPushButton:checked{border-image:url(%1_02.png);color:#0081ff;}")
        .arg(image);
}
} // namespace

DeviceSetView::DeviceSetView(QWidget *parent)
    : QWidget(parent)
    , m_soundControl(SoundControl::create())
    , m_catalog(DeviceCatalog::create())
    , m_systemInfo(SystemInfo::create())
    , m_clock(&QDateTime::currentDateTime)
{
    // Must run before testInitial, which adds the preview label and viewfinder into the preview
    // widgets created here.
    buildForm();
    m_probeStart = m_clock();
    m_probeEnd = m_probeStart;
    m_latencyText = "0 ms";

    testInitial();

    // Has no parent, so the destructor deletes it itself.
    m_refreshTimer = new QTimer();
    m_processorTimer = new QTimer(this);
    m_processorTimer->setSingleShot(true);
    // Measures the processor over freshSampleMs when the last sample is stale; see getSystemInfo.
    m_processorTimer->setInterval(freshSampleMs);
    connect(m_processorTimer, &QTimer::timeout, this, &DeviceSetView::slotProcessorSampled);
    m_speakBar = new VolumeProgressBar();
    m_microBar = new VolumeProgressBar();
    for (VolumeProgressBar *bar : { m_speakBar, m_microBar }) {
        bar->setFixedWidth(150);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    m_speakBar->setObjectName("speakProgressBar");
    m_microBar->setObjectName("microProgressBar");
    // Index 1 places each bar right after its test button and before the stretch.
    m_speakButtonLayout->insertWidget(1, m_speakBar);
    m_microButtonLayout->insertWidget(1, m_microBar);

    // The lists fill only after listDelayMs. By then the currentIndexChanged connections below
    // exist, so the first selection enables the test buttons and reads the system volume.
    QTimer::singleShot(listDelayMs, this, [this] {
        getSpeakInfo();
        getMicroInfo();
        getVideoInfo();
    });

    connect(m_refreshTimer, &QTimer::timeout, this, &DeviceSetView::slotRefreshTimeout);
    for (QPushButton *step : { m_systemLeftButton, m_speakLeftButton, m_microLeftButton, m_videoLeftButton })
        connect(step, &QPushButton::toggled, this, &DeviceSetView::slotLeftButtonToggled);
    for (QPushButton *navigation : qAsConst(m_navigationButtons))
        connect(navigation, &QPushButton::clicked, this, &DeviceSetView::slotResultButtonClicked);
    for (QPushButton *test : { m_speakButton, m_microButton, m_videoButton })
        connect(test, &QPushButton::clicked, this, &DeviceSetView::slotTestButtonClicked);
    for (ComboBox *list : { m_speakComboBox, m_microComboBox, m_videoComboBox })
        connect(list, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceSetView::slotComboBoxCurrentChanged);
    for (QSlider *slider : { m_speakSlider, m_microSlider })
        connect(slider, &QSlider::valueChanged, this, &DeviceSetView::slotVolumeBarChanged);
    // Without the global HTTP client, the latency stays at its initial "0 ms".
    if (g_httpClientManager)
        connect(g_httpClientManager, &HttpClientManager::signalHttpElapsed, this, &DeviceSetView::slotHttpElapsed);
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalSocketTimeout, this,
            &DeviceSetView::slotSocketStateChange);

    const QString systemTitles[] = { "操作系统", "处理器", "内存", "硬盘", "网络" };
    DeviceInfoLabel *systemRows[]
        = { m_productWidget, m_processorWidget, m_memoryWidget, m_diskWidget, m_networkWidget };
    for (int i = 0; i < 5; ++i)
        systemRows[i]->setTitle(systemTitles[i]);
    const QString resultTitles[] = { "系统", "扬声器", "麦克风", "摄像头" };
    for (int i = 0; i < 4; ++i)
        m_resultWidgets[i]->setTitle(resultTitles[i]);
    m_speakComboBox->setPlaceholderText("没有播放设备");
    m_microComboBox->setPlaceholderText("没有录音设备");
    m_videoComboBox->setPlaceholderText("没有视频设备");
    for (ComboBox *list : { m_speakComboBox, m_microComboBox, m_videoComboBox })
        list->setFixedHeight(40);
    for (QPushButton *navigation : qAsConst(m_navigationButtons))
        navigation->setFixedSize(160, 45);
    m_speakButton->setFixedSize(70, 40);
    m_speakButton->setIcon(QIcon(QString::fromLatin1(imageFolder) + "play_01.png"));
    m_speakButton->setIconSize(QSize(24, 24));
    m_microButton->setFixedSize(80, 25);
    m_videoButton->setFixedSize(90, 25);
    // These stay disabled until a list selects a device, in slotComboBoxCurrentChanged.
    for (QWidget *widget :
        std::initializer_list<QWidget *> { m_speakButton, m_microButton, m_videoButton, m_speakSlider, m_microSlider })
        widget->setEnabled(false);

    // Opens on the steps (page 1) after a completed check in an earlier run, and on the tip page
    // (page 0) otherwise.
    m_mainStackedWidget->setCurrentIndex(SettingConfig::getSetting().getValue(initialKey) == "1" ? 1 : 0);
}

DeviceSetView::~DeviceSetView()
{
    // Tests stop before any audio or camera object is deleted below.
    stopAllTest();
    if (m_soundFile.isOpen())
        m_soundFile.close();
    m_audioInfo->close();
    delete m_refreshTimer;
    if (m_camera) {
        // The camera is disconnected first, so no state report from it reaches this view while it
        // is deleted.
        m_camera->disconnect(this);
        delete m_camera;
    }
    releaseAudioInput();
    releaseAudioOutput();
    delete m_audioInfo;
}

void DeviceSetView::setClock(Clock clock)
{
    // An empty clock falls back to the current date and time.
    m_clock = clock ? std::move(clock) : Clock(&QDateTime::currentDateTime);
}

int DeviceSetView::notifyIntervalMs(int periodBytes, int bytesPerSecond)
{
    if (periodBytes <= 0 || bytesPerSecond <= 0)
        return fallbackNotifyMs;
    // At 44100 Hz, stereo, 16 bits (176400 bytes per second), a 17640-byte period gives 100 ms. A
    // zero or negative size gives fallbackNotifyMs, and anything below 1 ms becomes 1.
    return qMax(1, int(qint64(periodBytes) * 1000 / bytesPerSecond));
}

void DeviceSetView::resetRestoredLists()
{
    // The next list build in this run selects the saved devices again.
    s_speakRestored = false;
    s_microRestored = false;
    s_videoRestored = false;
}

// Form.

void DeviceSetView::buildForm()
{
    setObjectName("DeviceSetView");
    setWindowTitle("DeviceSetView");
    resize(900, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_mainStackedWidget = new QStackedWidget(this);
    m_mainStackedWidget->setObjectName("mainStackedWidget");
    m_mainStackedWidget->addWidget(buildTipPage());
    m_mainStackedWidget->addWidget(buildTestPage());
    layout->addWidget(m_mainStackedWidget);
    setStyleSheet("QLabel#titleLabel_1,QLabel#titleLabel_2,QLabel#titleLabel_3,QLabel#titleLabel_4,"
                  "QLabel#titleLabel_5{font:bold 18px;color:#333333;}"
                  "QLabel[hint=\"true\"]{font:13px;color:#999999;}"
                  "QPushButton[navigation=\"true\"]{font:15px;color:white;background-color:#0081ff;border:none;"
                  "border-radius:4px;}"
                  "QPushButton[navigation=\"true\"]:hover{background-color:#1a8fff;}"
                  "QPushButton[navigation=\"true\"]:disabled{background-color:#b3d9ff;}");
}

QPushButton *DeviceSetView::button(const char *name, const QString &text, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    result->setObjectName(name);
    // Clicks only: no button of this view takes the keyboard focus.
    result->setFocusPolicy(Qt::NoFocus);
    return result;
}

QWidget *DeviceSetView::buildTipPage()
{
    auto *page = new QWidget();
    page->setObjectName("tipWidget");
    m_tipLayout = new QVBoxLayout(page);
    m_tipLayout->setObjectName("tipLayout");
    auto *label = new QLabel("为了给你带来更好的体验，请先检测设备!", page);
    label->setObjectName("tipLabel");
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("QLabel{font:26px;color:#333333;}");
    QPushButton *start = button("okButton_0", "开始检测", page);
    start->setProperty("navigation", true);
    m_navigationButtons.append(start);
    m_tipLayout->addStretch(1);
    m_tipLayout->addWidget(label);
    m_tipLayout->addWidget(start, 0, Qt::AlignHCenter);
    m_tipLayout->addStretch(1);
    return page;
}

QWidget *DeviceSetView::buildTestPage()
{
    auto *page = new QWidget();
    page->setObjectName("testWidget");
    auto *layout = new QHBoxLayout(page);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *left = new QWidget(page);
    left->setObjectName("leftWidget");
    left->setFixedWidth(140);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setSpacing(0);
    leftLayout->setContentsMargins(0, 20, 0, 0);
    // Each entry's member pointer receives the button built for it, so the loop fills the four
    // step members.
    const struct
    {
        const char *name;
        const char *text;
        const char *image;
        QPushButton **member;
    } steps[] = { { "systemLeftButton", "系统", "system", &m_systemLeftButton },
        { "speakLeftButton", "扬声器", "speak", &m_speakLeftButton },
        { "microLeftButton", "麦克风", "micro", &m_microLeftButton },
        { "videoLeftButton", "摄像头", "video", &m_videoLeftButton } };
    for (const auto &step : steps) {
        QPushButton *stepButton = button(step.name, QString::fromUtf8(step.text), left);
        stepButton->setFixedSize(140, 40);
        stepButton->setCheckable(true);
        stepButton->setAutoExclusive(true);
        // Every step starts drawn as passed until a verdict sets it.
        stepButton->setProperty("pass", "1");
        stepButton->setStyleSheet(stepStyle(step.image));
        leftLayout->addWidget(stepButton);
        *step.member = stepButton;
    }
    leftLayout->addStretch(1);
    m_systemLeftButton->setChecked(true);

    m_stackedWidget = new QStackedWidget(page);
    m_stackedWidget->setObjectName("stackedWidget");
    m_stackedWidget->addWidget(buildSystemPage());
    m_stackedWidget->addWidget(buildSpeakPage());
    m_stackedWidget->addWidget(buildMicroPage());
    m_stackedWidget->addWidget(buildVideoPage());
    m_stackedWidget->addWidget(buildResultPage());
    layout->addWidget(left);
    layout->addWidget(m_stackedWidget);
    return page;
}

QVBoxLayout *DeviceSetView::stepLayout(
    QWidget *page, const char *layoutName, const char *titleName, const QString &title)
{
    auto *layout = new QVBoxLayout(page);
    layout->setObjectName(layoutName);
    layout->setSpacing(12);
    auto *label = new QLabel(title, page);
    label->setObjectName(titleName);
    layout->addWidget(label);
    m_stepLayouts.append(layout);
    return layout;
}

QSlider *DeviceSetView::volumeSlider(const char *name, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    // The extra -1 position lies below every volume, and the slider starts there until
    // showSystemVolume sets the real value.
    slider->setRange(-1, 100);
    slider->setValue(-1);
    return slider;
}

void DeviceSetView::addHints(QVBoxLayout *layout, const QStringList &hints)
{
    QWidget *page = layout->parentWidget();
    for (const QString &hint : hints) {
        auto *label = new QLabel(hint, page);
        label->setProperty("hint", true);
        layout->addWidget(label);
    }
}

void DeviceSetView::addVerdictButtons(QVBoxLayout *layout, QPushButton *ok, QPushButton *cancel)
{
    layout->addStretch(1);
    auto *row = new QHBoxLayout();
    row->setSpacing(30);
    row->addStretch(1);
    for (QPushButton *navigation : { ok, cancel }) {
        // A missing cancel button is skipped: the system page has only its next button.
        if (!navigation)
            continue;
        navigation->setProperty("navigation", true);
        // m_navigationButtons is connected in the constructor after buildForm, so every verdict
        // button must be built by then.
        m_navigationButtons.append(navigation);
        row->addWidget(navigation);
    }
    row->addStretch(1);
    layout->addLayout(row);
}

namespace {
// A row of a caption and the control it names.
QHBoxLayout *captionRow(QVBoxLayout *layout, const QString &caption, QWidget *control)
{
    auto *row = new QHBoxLayout();
    auto *label = new QLabel(caption, layout->parentWidget());
    label->setFixedWidth(90);
    row->addWidget(label);
    row->addWidget(control, 1);
    layout->addLayout(row);
    return row;
}
} // namespace

QWidget *DeviceSetView::buildSystemPage()
{
    auto *page = new QWidget();
    page->setObjectName("systemPage");
    QVBoxLayout *layout = stepLayout(page, "systemLayout", "titleLabel_1", "系统检测");
    const char *const names[] = { "productWidget", "processorWidget", "memoryWidget", "diskWidget", "networkWidget" };
    DeviceInfoLabel **rows[]
        = { &m_productWidget, &m_processorWidget, &m_memoryWidget, &m_diskWidget, &m_networkWidget };
    for (int i = 0; i < 5; ++i) {
        auto *row = new DeviceInfoLabel(page);
        row->setObjectName(names[i]);
        layout->addWidget(row);
        *rows[i] = row;
    }
    addVerdictButtons(layout, button("okButton_1", "下一步", page), nullptr);
    return page;
}

QWidget *DeviceSetView::buildSpeakPage()
{
    auto *page = new QWidget();
    page->setObjectName("speakPage");
    QVBoxLayout *layout = stepLayout(page, "speakLayout", "titleLabel_2", "扬声器检测");
    m_speakComboBox = new ComboBox(page);
    m_speakComboBox->setObjectName("speakComboBox");
    captionRow(layout, "扬声器设备:", m_speakComboBox);
    layout->addWidget(new QLabel("请点击\"播放\"按钮:将播出一段音乐,请选择是否听见该音乐", page));
    m_speakSlider = volumeSlider("speakSlider", page);
    captionRow(layout, "扬声器音量:", m_speakSlider);
    m_speakButton = button("speakButton", "播放", page);
    m_speakButtonLayout = new QHBoxLayout();
    m_speakButtonLayout->setObjectName("speakButtonLayout");
    m_speakButtonLayout->setSpacing(15);
    m_speakButtonLayout->addWidget(m_speakButton);
    m_speakButtonLayout->addStretch(1);
    layout->addLayout(m_speakButtonLayout);
    addHints(layout,
        { "温馨提示", "如果您没有听到任何声音,试试下面的办法吧：", "1.当有杀毒软件显示拦截信息时,请选择允许",
            "2.请确认您的扬声器音量已经最大", "3.请检查扬声器设备是否正常", "4.请尝试重启您的计算机" });
    addVerdictButtons(layout, button("okButton_2", "可以听到", page), button("cancelButton_2", "不可以听到", page));
    return page;
}

QWidget *DeviceSetView::buildMicroPage()
{
    auto *page = new QWidget();
    page->setObjectName("microPage");
    QVBoxLayout *layout = stepLayout(page, "microLayout", "titleLabel_3", "麦克风检测");
    m_microComboBox = new ComboBox(page);
    m_microComboBox->setObjectName("microComboBox");
    captionRow(layout, "麦克风设备:", m_microComboBox);
    layout->addWidget(new QLabel("1.对着麦克风从一数到十", page));
    layout->addWidget(new QLabel("2.看下面的能量条是否有波动", page));
    m_microSlider = volumeSlider("microSlider", page);
    captionRow(layout, "麦克风音量:", m_microSlider);
    m_microButton = button("microButton", "麦克风测试", page);
    m_microButtonLayout = new QHBoxLayout();
    m_microButtonLayout->setObjectName("microButtonLayout");
    m_microButtonLayout->setSpacing(15);
    m_microButtonLayout->addWidget(m_microButton);
    m_microButtonLayout->addStretch(1);
    layout->addLayout(m_microButtonLayout);
    addHints(layout,
        { "温馨提示", "当你录音时如果无法观察到能量条的波动：", "1.当有杀毒软件显示拦截信息时,请选择允许",
            "2.请确认您的麦克风音量已经设置到最高", "3.请尝试重启您的计算机设备" });
    addVerdictButtons(layout, button("okButton_3", "可以看到", page), button("cancelButton_3", "不可以看到", page));
    return page;
}

QWidget *DeviceSetView::buildVideoPage()
{
    auto *page = new QWidget();
    page->setObjectName("videoPage");
    QVBoxLayout *layout = stepLayout(page, "videoLayout", "titleLabel_4", "摄像头检测");
    m_videoComboBox = new ComboBox(page);
    m_videoComboBox->setObjectName("videoComboBox");
    captionRow(layout, "摄像头设备:", m_videoComboBox);
    m_videoStackedWidget = new QStackedWidget(page);
    m_videoStackedWidget->setObjectName("videoStackedWidget");
    m_videoLabelWidget = new QWidget();
    m_videoLabelWidget->setObjectName("videoLabelWidget");
    m_videoCameraWidget = new QWidget();
    m_videoCameraWidget->setObjectName("videoCameraWidget");
    for (QWidget *preview : { m_videoLabelWidget, m_videoCameraWidget }) {
        auto *previewLayout = new QVBoxLayout(preview);
        previewLayout->setContentsMargins(0, 0, 0, 0);
        m_videoStackedWidget->addWidget(preview);
    }
    layout->addWidget(m_videoStackedWidget);
    m_videoButton = button("videoButton", "打开预览画面", page);
    layout->addWidget(m_videoButton);
    addHints(layout,
        { "温馨提示", "当您无法预览到摄像头画面的时候.试试下面的办法吧：", "1.当有杀毒软件显示拦截信息时,请选择允许",
            "2.请检查您的摄像头设备", "3.是否禁用了摄像头设备(按下键盘的Fn+摄像机键)", "4.尝试重新启动计算机" });
    addVerdictButtons(layout, button("okButton_4", "可以看到", page), button("cancelButton_4", "不可以看到", page));
    return page;
}

QWidget *DeviceSetView::buildResultPage()
{
    auto *page = new QWidget();
    page->setObjectName("resultPage");
    QVBoxLayout *layout = stepLayout(page, "resultLayout", "titleLabel_5", "检测结果");
    for (int i = 0; i < 4; ++i) {
        auto *row = new DeviceInfoLabel(page);
        row->setObjectName(QString("result%1Widget").arg(i + 1));
        layout->addWidget(row);
        m_resultWidgets[i] = row;
    }
    addVerdictButtons(layout, button("okButton_5", "重新检测", page), button("cancelButton_5", "检测完成", page));
    return page;
}

void DeviceSetView::testInitial()
{
    m_soundFile.setFileName(testSoundFile);
    // A failed open only warns here. The speaker test then stops as soon as it starts.
    if (!m_soundFile.open(QIODevice::ReadOnly))
        QMessageBox::information(this, "提示", "音频文件初始化失败", QMessageBox::Ok);

    // Stereo 16-bit samples make 4 bytes per frame and 176400 bytes per second. The output, the
    // input and AudioInfo all use this format.
    m_format.setSampleRate(44100);
    m_format.setChannelCount(2);
    m_format.setSampleSize(16);
    m_format.setCodec("audio/pcm");
    m_format.setSampleType(QAudioFormat::SignedInt);
    m_format.setByteOrder(QAudioFormat::LittleEndian);

    m_audioInfo = new AudioInfo(m_format);
    connect(m_audioInfo, &AudioInfo::update, this, &DeviceSetView::slotAudioInfoChanged);
    // Receives the bytes of both tests through write and emits update for the level bars.
    m_audioInfo->open(QIODevice::WriteOnly);

    m_previewLabel = new QLabel();
    m_previewLabel->setObjectName("previewLabel");
    m_previewLabel->setStyleSheet(
        "QLabel[open=\"0\"]{border-image: url(:/vrek/image/classmanagerview/videoopen1.png);}"
        "QLabel[open=\"1\"]{border-image: url(:/vrek/image/classmanagerview/videoopen2.png);}");
    m_previewLabel->setProperty("open", "0");
    m_previewLabel->setFixedSize(190, 142);
    m_videoLabelWidget->layout()->addWidget(m_previewLabel);
    m_videoStackedWidget->setFixedSize(190, 142);

    m_viewfinder = new QCameraViewfinder();
    m_viewfinder->setObjectName("viewfinder");
    m_videoCameraWidget->layout()->addWidget(m_viewfinder);
}

// Device lists.

void DeviceSetView::getSpeakInfo()
{
    buildAudioList(m_speakComboBox, m_catalog->audioOutputs(), speakerKey, s_speakRestored);
}

void DeviceSetView::getMicroInfo()
{
    QList<AudioDeviceEntry> microphones;
    for (const AudioDeviceEntry &input : m_catalog->audioInputs()) {
        // Loopback inputs and stereo-mix devices are left out, so only inputs that record a
        // microphone are listed.
        if (!input.isLoopback && !input.name.contains(QString::fromUtf8(stereoMixName)))
            microphones.append(input);
    }
    buildAudioList(m_microComboBox, microphones, microphoneKey, s_microRestored);
}

void DeviceSetView::getVideoInfo()
{
    const QList<CameraEntry> cameras = m_catalog->cameras();
    bool offAdded = false;
    QStringList present;
    // With no camera the list is emptied, including the off item. Its index becomes -1, which
    // disables the preview button.
    if (cameras.isEmpty()) {
        m_videoComboBox->clear();
    } else {
        // The off item is added once and kept last. Cameras are inserted before it, and
        // removeStale never removes it.
        if (m_videoComboBox->findText(cameraOffText) < 0) {
            m_videoComboBox->addItem(cameraOffText, QVariant());
            offAdded = true;
        }
        for (const CameraEntry &camera : cameras) {
            present.append(camera.name);
            if (m_videoComboBox->findText(camera.name) < 0)
                m_videoComboBox->insertItem(m_videoComboBox->count() - 1, camera.name, camera.deviceName);
        }
        removeStale(m_videoComboBox, present, 1);
    }
    // On the first fill, index 0 is the first camera, so the camera starts on rather than off.
    if (offAdded)
        m_videoComboBox->setCurrentIndex(0);
    restoreSaved(m_videoComboBox, cameraKey, s_videoRestored);
    // Saved on every build, not only on hide.
    SettingConfig::getSetting().setValue(cameraKey, m_videoComboBox->currentText());
    qDebug() << "camera:" << m_videoComboBox->currentText();
}

void DeviceSetView::slotComboBoxCurrentChanged(int index)
{
    // Any change of list stops every running test, so no test keeps using the previous device.
    stopAllTest();
    QObject *list = sender();
    if (list == m_speakComboBox || list == m_microComboBox) {
        const bool speaker = list == m_speakComboBox;
        QPushButton *test = speaker ? m_speakButton : m_microButton;
        // Index -1 means the list was emptied.
        if (index < 0) {
            test->setEnabled(false);
            return;
        }
        test->setEnabled(true);
        const QAudioDeviceInfo device = static_cast<ComboBox *>(list)->itemData(index).value<QAudioDeviceInfo>();
        bool ok = false;
        if (speaker) {
            m_outputDevice = device;
            // The volume shown is the system's speaker or microphone level, which may differ from
            // the level of the device selected.
            const int volume = m_soundControl->getSpeakerVolume(ok);
            showSystemVolume(m_speakSlider, ok, volume);
        } else {
            m_inputDevice = device;
            const int volume = m_soundControl->getMicrophoneVolume(ok);
            showSystemVolume(m_microSlider, ok, volume);
        }
    } else if (list == m_videoComboBox) {
        // Turned off, or emptied, keeps the previous m_selectedCamera but disables the preview
        // button.
        const bool disabled = index < 0 || m_videoComboBox->currentText() == cameraOffText;
        if (!disabled)
            m_selectedCamera = m_videoComboBox->itemData(index).toByteArray();
        m_videoButton->setEnabled(!disabled);
    }
}

// Only the user's own slider moves reach the system: a value shown here must not write itself back (a failed
// read would set the volume to 0, a good one unmute a muted device).
void DeviceSetView::showSystemVolume(QSlider *slider, bool ok, int volume)
{
    const QSignalBlocker blocker(slider);
    slider->setEnabled(ok);
    // A failed read shows 0 on a disabled slider.
    slider->setValue(ok ? volume : 0);
}

void DeviceSetView::slotVolumeBarChanged(int value)
{
    QObject *slider = sender();
    if (slider != m_speakSlider && slider != m_microSlider)
        return;
    const auto set = [this, slider](int command) {
        return slider == m_speakSlider ? m_soundControl->setSpeaker(command) : m_soundControl->setMicrophone(command);
    };
    // Any level at or above 0 unmutes first, so raising the slider from a muted state makes the
    // device audible. A negative value sends only SoundControl::Mute, and only when it equals that
    // value.
    if (value >= 0) {
        set(SoundControl::Unmute);
        set(value);
    } else if (value == SoundControl::Mute) {
        set(SoundControl::Mute);
    }
}

// Steps and verdicts.

void DeviceSetView::slotLeftButtonToggled(bool checked)
{
    // Only the newly checked step is handled; the step being unchecked also toggles.
    if (!checked)
        return;
    stopAllTest();
    QObject *step = sender();
    if (step == m_systemLeftButton)
        m_stackedWidget->setCurrentIndex(0);
    else if (step == m_speakLeftButton)
        m_stackedWidget->setCurrentIndex(1);
    else if (step == m_microLeftButton)
        m_stackedWidget->setCurrentIndex(2);
    else if (step == m_videoLeftButton)
        m_stackedWidget->setCurrentIndex(3);
    // The new step's data refreshes at once instead of waiting for the timer.
    slotRefreshTimeout();
}

void DeviceSetView::restyle(QWidget *widget)
{
    // Selectors on dynamic properties are not re-evaluated by themselves; unpolishing and
    // polishing again applies the new "pass" or "open" style.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void DeviceSetView::setPass(QPushButton *step, bool passed)
{
    step->setProperty("pass", passed ? "1" : "0");
    restyle(step);
}

void DeviceSetView::setVerdict(DeviceInfoLabel *row, QPushButton *step, bool passed, const QString &choice)
{
    row->setInfo(QString("您选择了%1").arg(choice));
    row->setStatus(passed ? "通过" : "不通过");
    setPass(step, passed);
}

void DeviceSetView::slotResultButtonClicked()
{
    const QString name = sender() ? sender()->objectName() : QString();
    // Dispatches on the object name given when the button was built: _0 starts the check, _1 to _4
    // belong to the steps, and _5 to the result page.
    if (name == "okButton_0") {
        m_mainStackedWidget->setCurrentIndex(1);
    } else if (name == "okButton_1") {
        // Checking the next step emits toggled, which changes the page through
        // slotLeftButtonToggled.
        m_speakLeftButton->setChecked(true);
    } else if (name == "okButton_2" || name == "cancelButton_2") {
        const bool ok = name == "okButton_2";
        setVerdict(m_resultWidgets[1], m_speakLeftButton, ok, ok ? "可以听到" : "不可以听到");
        m_microLeftButton->setChecked(true);
    } else if (name == "okButton_3" || name == "cancelButton_3") {
        const bool ok = name == "okButton_3";
        setVerdict(m_resultWidgets[2], m_microLeftButton, ok, ok ? "可以看到" : "不可以看到");
        m_videoLeftButton->setChecked(true);
    } else if (name == "okButton_4" || name == "cancelButton_4") {
        const bool ok = name == "okButton_4";
        setVerdict(m_resultWidgets[3], m_videoLeftButton, ok, ok ? "可以看到" : "不可以看到");
        // An exclusive button cannot be unchecked on its own: the result page belongs to no step.
        m_videoLeftButton->setCheckable(false);
        m_videoLeftButton->setCheckable(true);
        stopAllTest();
        // Index 4 is the result page, which slotRefreshTimeout skips.
        m_stackedWidget->setCurrentIndex(4);
    } else if (name == "okButton_5") {
        // Starts again from the system step, with earlier verdicts still shown until they are
        // given anew.
        m_systemLeftButton->setChecked(true);
    } else if (name == "cancelButton_5") {
        m_systemLeftButton->setChecked(true);
        // ClassManagerView connects this signal to unlock its tabs and return to the course list.
        emit signalTestFinish();
    }
}

// Refresh, show and hide.

void DeviceSetView::slotRefreshTimeout()
{
    // The indices follow the order of the pages added in buildTestPage.
    switch (m_stackedWidget->currentIndex()) {
    case 0:
        getSystemInfo();
        break;
    case 1:
        getSpeakInfo();
        break;
    case 2:
        getMicroInfo();
        break;
    case 3:
        getVideoInfo();
        break;
    default:
        return;
    }
    // Reached only for the four step pages; the result page returns above.
    qInfo() << "refreshed step" << m_stackedWidget->currentIndex();
}

void DeviceSetView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    slotRefreshTimeout();
    // Refreshes at once, then every refreshIntervalMs while the view is shown.
    m_refreshTimer->start(refreshIntervalMs);
}

void DeviceSetView::hideEvent(QHideEvent *event)
{
    stopAllTest();
    m_refreshTimer->stop();
    SettingConfig &settings = SettingConfig::getSetting();
    // Marked done on any hide, even one before the verdicts. This is also the key
    // ClassManagerView::initial reads.
    settings.setValue(initialKey, "1");
    const std::pair<ComboBox *, const char *> lists[]
        = { { m_speakComboBox, speakerKey }, { m_microComboBox, microphoneKey }, { m_videoComboBox, cameraKey } };
    for (const auto &list : lists) {
        // An empty list keeps the name saved before.
        if (!list.first->currentText().isEmpty())
            settings.setValue(list.second, list.first->currentText());
    }
    QWidget::hideEvent(event);
}

void DeviceSetView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = event->size().width();
    const int h = event->size().height();
    for (QVBoxLayout *layout : qAsConst(m_stepLayouts))
        layout->setContentsMargins(w / 16, h / 28, w / 4, h / 28);
    m_tipLayout->setSpacing(h / 10);
}

// System check and network latency.

void DeviceSetView::getSystemInfo()
{
    // slotHttpElapsed measures the reply against this moment.
    m_probeStart = m_clock();
    if (g_httpClientManager)
        g_httpClientManager->sendHttpElapsed();
    else
        qWarning() << "no http client: the latency is not measured";

    SystemInfo &info = *m_systemInfo;
    m_productWidget->setInfo(QString("%1 %2").arg(getProductName(info), widthOf(getCpuIdentifier(info))));
    m_productWidget->setStatus(status(true, ""));

    // The load as it is now. Against times long past it would be an average: fresh ones are taken and the load is
    // read a moment later by a timer, the window turning meanwhile; that reading shows the row and the verdict.
    if (!m_processorTimer->isActive()) {
        // With a stale sample that reads, the load is measured over freshSampleMs. Otherwise it is
        // measured against the last sample; when the times cannot be read, getCpuUsage returns the
        // last load.
        if (cpuSampleStale() && takeCpuSample(info))
            m_processorTimer->start();
        else
            showProcessorLoad(getCpuUsage(info));
    }

    quint64 available = 0;
    quint64 total = 0;
    quint32 memoryLoad = 0;
    m_memoryWidget->setInfo(getMemoryInfo(info, available, total, memoryLoad));
    // Uses the same limit as the processor: a 79% load passes and 80% fails.
    m_memoryPassed = memoryLoad < quint32(loadLimitPercent);
    m_memoryWidget->setStatus(status(m_memoryPassed, "内存占用过高"));

    quint64 freeBytes = 0;
    quint64 totalBytes = 0;
    m_diskWidget->setInfo(getDiskInfo(info, freeBytes, totalBytes));
    // For example, 536870912 free bytes is exactly 0.5 and fails; only more than that passes.
    m_diskPassed = double(freeBytes) / 1024 / 1024 / 1024 > diskLimitGb;
    m_diskWidget->setStatus(status(m_diskPassed, "硬盘剩余过小"));

    // Shows whatever reply has been handled so far. A reply handled after this point appears at
    // the next refresh.
    m_networkWidget->setInfo(QString("延迟 %1").arg(m_latencyText));
    // Only a measured "N ms" text passes, including the initial "0 ms". Every timeout text fails.
    m_networkPassed = m_latencyText.endsWith("ms");
    m_networkWidget->setStatus(status(m_networkPassed, "网络异常"));

    // While the processor is measured, the verdict waits for slotProcessorSampled, so it is never
    // drawn from a processor flag that has not been updated.
    if (!m_processorTimer->isActive())
        showSystemVerdict();
}

void DeviceSetView::slotProcessorSampled()
{
    showProcessorLoad(getCpuUsage(*m_systemInfo));
    showSystemVerdict();
}

void DeviceSetView::showProcessorLoad(qint64 load)
{
    // The load comes clamped to 0..100 from getCpuUsage, so only a load below 80 passes.
    m_processorPassed = load < loadLimitPercent;
    m_processorWidget->setInfo(QString("%1 %2%").arg(getCpuName(*m_systemInfo)).arg(load));
    m_processorWidget->setStatus(status(m_processorPassed, "处理器占用过高"));
}

void DeviceSetView::showSystemVerdict()
{
    // The system step passes only when all four rows pass; the product row is not counted.
    const bool passed = m_processorPassed && m_memoryPassed && m_diskPassed && m_networkPassed;
    m_resultWidgets[0]->setInfo(passed ? "系统资源正常" : "系统资源异常");
    m_resultWidgets[0]->setStatus(passed ? "通过" : "不通过");
    setPass(m_systemLeftButton, passed);
}

void DeviceSetView::setProcessorSampleLifeMs(int ms)
{
    s_sampleLifeMs = ms < 0 ? staleSampleMs : ms;
}

bool DeviceSetView::isMeasuringProcessor() const
{
    return m_processorTimer->isActive();
}

void DeviceSetView::slotHttpElapsed(const QString &reply)
{
    // A time-out answers "error", a request that failed (refused, cut, not 200) nothing at all: neither
    // measured the network.
    if (reply == "error" || reply.isEmpty()) {
        if (g_httpTipMessage)
            g_httpTipMessage->slotShow();
        m_latencyText = "超时";
        return;
    }
    m_probeEnd = m_clock();
    const int elapsed = int(m_probeStart.msecsTo(m_probeEnd));
    // A reply slower than highLatencyMs shows the timeout text rather than a number.
    if (elapsed > highLatencyMs) {
        m_latencyText = "超时";
        return;
    }
    // An elapsed time of 230 ms shows as 180 ms. An elapsed time of 40 ms stays 40 ms, since
    // subtracting the overhead would go negative.
    const int shown = elapsed - probeOverheadMs >= 0 ? elapsed - probeOverheadMs : elapsed;
    m_latencyText = QString("%1 ms").arg(shown);
}

void DeviceSetView::slotSocketStateChange(bool dropped, const QString &)
{
    // Only a drop is recorded. A restored connection leaves the text as it is until the next probe
    // reply.
    if (dropped)
        m_latencyText = "超时";
}

void DeviceSetView::slotSocketElapsed(int ms)
{
    // Takes a figure already measured, with no overhead removed: 1000 ms shows as a number, 1001
    // ms as the timeout text.
    m_latencyText = ms <= highLatencyMs ? QString("%1 ms").arg(ms) : QString("超时");
}

// Device tests.

void DeviceSetView::slotTestButtonClicked()
{
    QObject *test = sender();
    qDebug() << "test button:" << (test ? test->objectName() : QString());
    if (test == m_speakButton)
        startSpeakerTest();
    else if (test == m_microButton)
        toggleMicrophoneTest();
    else if (test == m_videoButton)
        toggleCameraPreview();
}

// Qt's PulseAudio backend waits for good for a stream of a device that has gone (or of a server that hangs):
// a device no longer listed is not opened at all.
bool DeviceSetView::isStillPresent(const QAudioDeviceInfo &device, bool input)
{
    // A null device counts as present, and is opened without checking the list. Otherwise devices
    // match by deviceName.
    if (device.isNull())
        return true;
    const QList<AudioDeviceEntry> present = input ? m_catalog->audioInputs() : m_catalog->audioOutputs();
    for (const AudioDeviceEntry &entry : present) {
        if (entry.device.deviceName() == device.deviceName())
            return true;
    }
    qWarning() << "the device is gone:" << device.deviceName();
    return false;
}

void DeviceSetView::startSpeakerTest()
{
    // The button stays disabled until the output reports StoppedState, or until the start fails
    // below.
    m_speakButton->setEnabled(false);
    // Each test gets a new output; the one from the previous test is deleted here.
    releaseAudioOutput();
    if (!isStillPresent(m_outputDevice, false)) {
        m_speakButton->setEnabled(true);
        QMessageBox::information(this, "提示", "扬声器打开失败!");
        return;
    }
    m_audioOutput = new QAudioOutput(m_outputDevice, m_format);
    connect(m_audioOutput, &QAudioOutput::stateChanged, this, &DeviceSetView::slotAudioStateChanged);
    connect(m_audioOutput, &QAudioOutput::notify, this, &DeviceSetView::slotAudioNotify);
    // Each test plays the sound from its first byte.
    if (m_soundFile.isOpen())
        m_soundFile.seek(0);
    m_outputStream = m_audioOutput->start();
    // The start counts only when the output reports no error and has not already stopped.
    if (m_audioOutput->error() == QAudio::NoError && m_audioOutput->state() != QAudio::StoppedState) {
        const int bytesPerSecond = m_format.bytesForDuration(1000000);
        m_audioOutput->setNotifyInterval(notifyIntervalMs(m_audioOutput->periodSize(), bytesPerSecond));
        // Two periods queued before the first notification.
        feedOutput();
        feedOutput();
        // Without its sound the test has nothing to play and ends at once.
        if (!m_soundFile.isOpen())
            m_audioOutput->stop();
        return;
    }
    qWarning() << "error:" << m_audioOutput->error();
    releaseAudioOutput();
    m_speakButton->setEnabled(true);
    QMessageBox::information(this, "提示", "扬声器打开失败!");
}

void DeviceSetView::toggleMicrophoneTest()
{
    // A second press while recording stops and deletes the input; the label changes back through
    // its StoppedState report.
    if (m_audioInput && m_audioInput->state() != QAudio::StoppedState) {
        m_audioInput->stop();
        releaseAudioInput();
        return;
    }
    releaseAudioInput();
    if (!isStillPresent(m_inputDevice, true)) {
        QMessageBox::information(this, "提示", "麦克风打开失败!");
        return;
    }
    m_audioInput = new QAudioInput(m_inputDevice, m_format);
    connect(m_audioInput, &QAudioInput::stateChanged, this, &DeviceSetView::slotAudioStateChanged);
    connect(m_audioInput, &QAudioInput::notify, this, &DeviceSetView::slotAudioNotify);
    m_inputStream = m_audioInput->start();
    // Failure handling mirrors the speaker test: the input is deleted and a message shown.
    if (m_audioInput->error() == QAudio::NoError && m_audioInput->state() != QAudio::StoppedState) {
        const int bytesPerSecond = m_format.bytesForDuration(1000000);
        m_audioInput->setNotifyInterval(notifyIntervalMs(m_audioInput->periodSize(), bytesPerSecond));
        // Some inputs (PulseAudio's) stay idle, and never notify, until their stream has been read: what they
        // have is read as soon as they say so.
        connect(m_inputStream, &QIODevice::readyRead, this, &DeviceSetView::feedInput);
        return;
    }
    qWarning() << "error:" << m_audioInput->error();
    releaseAudioInput();
    QMessageBox::information(this, "提示", "麦克风打开失败!");
}

void DeviceSetView::toggleCameraPreview()
{
    // A second press unloads the camera. Its UnloadedState report then releases it through
    // slotCameraStateChanged, which can clear m_camera within unload.
    if (m_camera) {
        m_camera->stop();
        m_camera->unload();
        // A camera that never loaded reports no unloading: it goes here.
        if (m_camera && m_camera->state() == QCamera::UnloadedState)
            releaseCamera();
        return;
    }
    qInfo() << "open the camera:" << m_selectedCamera;
    // m_selectedCamera is the device name stored as item data by getVideoInfo.
    m_camera = new QCamera(m_selectedCamera);
    connect(m_camera, &QCamera::stateChanged, this, &DeviceSetView::slotCameraStateChanged);
    // A camera in error reports no state again: it goes, and the next press tries anew instead of stopping it.
    connect(m_camera, QOverload<QCamera::Error>::of(&QCamera::error), this, [this](QCamera::Error error) {
        qWarning() << "camera error:" << error << m_selectedCamera;
        releaseCamera();
    });
    m_camera->setViewfinder(m_viewfinder);
    m_camera->load();
    // The error may have come within the load.
    if (m_camera)
        m_camera->start();
}

// One period at each notification, or as much as the device has room for when that is more: a sound server may
// take less than a period at one notification and more at the next, and the sound must keep up with it.
void DeviceSetView::feedOutput()
{
    if (!m_audioOutput || !m_outputStream || !m_soundFile.isOpen())
        return;
    const int period = m_audioOutput->periodSize();
    const int chunk
        = qMax(period > 0 ? period : m_format.bytesForDuration(fallbackNotifyMs * 1000), m_audioOutput->bytesFree());
    const QByteArray data = m_soundFile.read(chunk);
    // An empty read means the file is at its end. Nothing is written, and the output can then run
    // dry and stop.
    if (data.isEmpty())
        return;
    // A failed write returning -1 counts as 0 bytes written.
    const qint64 written = qMax<qint64>(0, m_outputStream->write(data));
    // What the device did not take is played at the next feed, not skipped.
    if (written < data.size())
        m_soundFile.seek(m_soundFile.pos() - (data.size() - written));
    if (written > 0)
        m_audioInfo->write(data.constData(), written);
}

void DeviceSetView::feedInput()
{
    if (!m_audioInput || !m_inputStream)
        return;
    const int period = m_audioInput->periodSize();
    const int chunk
        = qMax(period > 0 ? period : m_format.bytesForDuration(fallbackNotifyMs * 1000), m_audioInput->bytesReady());
    const QByteArray data = m_inputStream->read(chunk);
    if (!data.isEmpty())
        m_audioInfo->write(data);
}

void DeviceSetView::slotAudioNotify()
{
    QObject *audio = sender();
    // Sender checks keep notifications from an object already replaced by a new test from reaching
    // the wrong feed.
    if (audio && audio == m_audioOutput)
        feedOutput();
    else if (audio && audio == m_audioInput)
        feedInput();
}

bool DeviceSetView::soundFileAtEnd() const
{
    // A file that never opened counts as ended, so a dry output stops instead of waiting.
    return !m_soundFile.isOpen() || m_soundFile.atEnd();
}

void DeviceSetView::slotAudioStateChanged(QAudio::State state)
{
    QObject *audio = sender();
    if (audio && audio == m_audioOutput) {
        // The output is idle before anything was written to it as well: that is no end.
        const bool ranDry
            = state == QAudio::IdleState && m_outputStream && m_audioOutput->error() == QAudio::UnderrunError;
        // Running dry at the file's end is the normal end of the test.
        if (ranDry && soundFileAtEnd()) {
            m_audioOutput->stop();
        } else if (ranDry) {
            // An output that ran dry is not notified again until it is fed: it would stay silent for good.
            qWarning() << "the test sound ran dry at byte" << m_soundFile.pos();
            feedOutput();
            // The sound server starts a stream that ran dry again only once it holds a start's worth: the sound's
            // last moments alone would wait there for good, and the test never end. Silence makes up the rest.
            if (soundFileAtEnd() && m_outputStream) {
                const int frame = qMax(1, m_format.bytesPerFrame());
                // Rounded down to whole frames of 4 bytes: with 4098 bytes free, 4096 bytes of
                // silence are written.
                const int room = m_audioOutput->bytesFree() / frame * frame;
                if (room > 0)
                    m_outputStream->write(QByteArray(room, '\0'));
            }
        } else if (state == QAudio::StoppedState) {
            // The stopped output is kept until the next start or the destructor deletes it.
            m_speakBar->setValue(0);
            m_speakButton->setEnabled(true);
        }
    } else if (audio && audio == m_audioInput) {
        if (state == QAudio::IdleState) {
            // An idle input is recording; its button now offers to stop the test.
            m_microButton->setText("关闭测试");
        } else if (state == QAudio::StoppedState) {
            m_microBar->setValue(0);
            m_microButton->setText("麦克风测试");
        }
    }
}

void DeviceSetView::slotAudioInfoChanged()
{
    const int level = barValue(m_audioInfo->level());
    // The bar filled is chosen by the checked step, not by which device produced the bytes.
    if (m_speakLeftButton->isChecked())
        m_speakBar->setValue(level);
    else if (m_microLeftButton->isChecked())
        m_microBar->setValue(level);
}

void DeviceSetView::slotCameraStateChanged(QCamera::State state)
{
    switch (state) {
    case QCamera::ActiveState:
        // Active replaces the picture with the viewfinder (index 1).
        m_videoStackedWidget->setCurrentIndex(1);
        break;
    case QCamera::LoadedState:
        // Loaded shows the open picture on the label (index 0) until the camera goes active.
        m_previewLabel->setProperty("open", "1");
        restyle(m_previewLabel);
        m_videoStackedWidget->setCurrentIndex(0);
        m_videoButton->setText("关闭预览画面");
        break;
    case QCamera::UnloadedState:
        releaseCamera();
        break;
    }
}

void DeviceSetView::stopAllTest()
{
    // Stops without deleting. Stopped reports re-enable the speaker button and reset the
    // microphone label.
    if (m_audioOutput && m_audioOutput->state() != QAudio::StoppedState)
        m_audioOutput->stop();
    if (m_audioInput && m_audioInput->state() != QAudio::StoppedState)
        m_audioInput->stop();
    if (m_camera && m_camera->state() != QCamera::UnloadedState)
        m_camera->unload();
}

void DeviceSetView::releaseAudioOutput()
{
    delete m_audioOutput;
    // The stream came from this object's start(), so it is cleared along with it.
    m_audioOutput = nullptr;
    m_outputStream = nullptr;
}

void DeviceSetView::releaseAudioInput()
{
    delete m_audioInput;
    m_audioInput = nullptr;
    m_inputStream = nullptr;
}

// The camera may be the one reporting its unloading: it goes once its notification has returned.
void DeviceSetView::releaseCamera()
{
    if (m_camera) {
        m_camera->disconnect(this);
        m_camera->deleteLater();
        m_camera = nullptr;
    }
    // The preview reverts to the closed picture and the open label even when no camera existed.
    m_previewLabel->setProperty("open", "0");
    restyle(m_previewLabel);
    m_videoStackedWidget->setCurrentIndex(0);
    m_videoButton->setText("打开预览画面");
}
