/*
 * Plays the teacher's side of a streamed lesson in the sandbox. install() starts a local RTMP
 * server and points the login reply's RTMP and WebRTC addresses at it. When a lesson is joined by
 * anyone but its teacher, startClass() publishes a generated test stream under the teacher's push
 * id and sends the class-start line and a stream command to the client. onLine() watches what the
 * client sends: it remembers the last joining user and collects each stream command into
 * m_commands. endClass(), on a leave or a dropped client, clears the publishers, the commands and
 * the lesson.
 */
#include "sandbox/streamteacherscene.h"

#include "tests/support/fakeclassroomserver.h"
#include "tests/support/rtmpserver.h"

#include <QDebug>

namespace {
// Each try is a start of the publisher and the server's answer: together a second or so.
constexpr int publishAttempts = 5;
} // namespace

StreamTeacherScene::StreamTeacherScene(ClassroomSandbox *sandbox)
    : SandboxScene(sandbox)
    , m_started(QDateTime::currentDateTime())
{
    // Registered so StreamCommand can travel in queued signals and be recorded by a QSignalSpy on
    // streamCommandReceived.
    qRegisterMetaType<StreamTeacherScene::StreamCommand>("StreamTeacherScene::StreamCommand");
}

StreamTeacherScene::~StreamTeacherScene()
{
    // The publishers go before the server they publish to.
    m_publishers.clear();
}

bool StreamTeacherScene::install()
{
    // Kept only once it has started; with no server m_rtmp stays null, publish() returns false and
    // lessons go on without a stream.
    auto rtmp = std::make_unique<RtmpServer>();
    if (!rtmp->start()) {
        qWarning().noquote() << "stream teacher: no RTMP server, lessons run without streams:" << rtmp->errorLog();
    } else {
        m_rtmp = std::move(rtmp);
        FakeClassroomServer::LoginReply &reply = sandbox()->loginReply();
        reply.rtmpHost = QStringLiteral("127.0.0.1");
        reply.rtmpPort = QString::number(m_rtmp->port());
        reply.webrtcHost = reply.rtmpHost;
        reply.webrtcPort = reply.rtmpPort;
        qInfo().noquote() << "stream teacher: RTMP server on 127.0.0.1:" + reply.rtmpPort;
    }
    // Both a leave and a dropped client end the class; whichever comes second finds no lesson and
    // does nothing.
    connect(sandbox(), &ClassroomSandbox::lessonJoined, this, &StreamTeacherScene::startClass);
    connect(sandbox(), &ClassroomSandbox::lessonLeft, this, &StreamTeacherScene::endClass);
    connect(sandbox()->classroom(), &FakeClassroomServer::clientDisconnected, this, &StreamTeacherScene::endClass);
    connect(sandbox()->classroom(), &FakeClassroomServer::lineReceived, this, &StreamTeacherScene::onLine);
    return true;
}

QString StreamTeacherScene::lecturerPushId(const ClassroomSandbox::Lesson &lesson) const
{
    // The teacher id followed by the scene's start time as yyyyMMddHHmmss; m_started is fixed in
    // the constructor, so every lesson of the same teacher gets the same push id.
    return lesson.teacherId + m_started.toString(QStringLiteral("yyyyMMddHHmmss"));
}

FfmpegPublisher::Options StreamTeacherScene::teacherStream()
{
    FfmpegPublisher::Options options;
    options.pattern = QStringLiteral("testsrc"); // with a running counter
    options.width = 320;
    options.height = 240;
    options.frameRate = 15;
    options.toneHz = 440;
    return options;
}

bool StreamTeacherScene::publish(const QString &streamId, const FfmpegPublisher::Options &options)
{
    // Any publisher already under this id is dropped first, so at most one is kept per stream id.
    stopPublishing(streamId);
    if (!m_rtmp)
        return false;
    auto publisher = std::make_shared<FfmpegPublisher>(options);
    // The server may not yet have seen the stream's last publisher go (it went a moment ago, as a lesson starts
    // again within the second its stream name is made of): a few tries, each after the server's refusal.
    bool started = false;
    for (int attempt = 0; attempt < publishAttempts && !started; ++attempt) {
        started = publisher->start(m_rtmp->url(streamId));
        // Only the server's "Already publishing" refusal is worth another try; any other error
        // ends the loop at once. The same publisher is started at most publishAttempts times.
        if (!started && !publisher->errorOutput().contains(QLatin1String("Already publishing")))
            break;
    }
    if (!started) {
        qWarning().noquote() << "stream teacher: the stream" << streamId
                             << "did not start:" << publisher->errorOutput();
        return false;
    }
    m_publishers.insert(streamId, publisher);
    qInfo().noquote() << "stream teacher: publishing" << m_rtmp->url(streamId);
    return true;
}

void StreamTeacherScene::stopPublishing(const QString &streamId)
{
    m_publishers.remove(streamId);
}

void StreamTeacherScene::startClass(const ClassroomSandbox::Lesson &lesson)
{
    // Ends any earlier lesson first, so its publishers and commands never mix with this one's.
    endClass();
    // The lesson's own teacher pushes for himself.
    if (m_joinedUserId == lesson.teacherId) {
        qInfo().noquote() << "stream teacher: the teacher" << lesson.teacherId << "joined, no stream is played";
        return;
    }
    m_lesson = lesson;
    const QString pushId = lecturerPushId(lesson);
    // The result is not checked: the class start and the stream command are sent even when no
    // stream could be published.
    publish(pushId, teacherStream());
    // The class start ("8", the teacher, 0, the push stream id, the running class), then the pull command.
    sandbox()->classroom()->sendLine(
        QStringLiteral("8\t%1\t0\t%2\tclasses%3").arg(lesson.teacherId, pushId).arg(lesson.id));
    // For teacher T1 and lesson 42 the line above is 8, T1, 0, the push id and classes42 joined by
    // tabs; the command here goes with an empty receiver.
    sendStreamCommand(0, lesson.teacherId, QString(), pushId);
    emit classStarted(lesson, pushId);
}

void StreamTeacherScene::endClass()
{
    // A lesson id of 0 marks no class running, so a second call after both a leave and a
    // disconnect clears nothing more.
    if (m_lesson.id == 0)
        return;
    m_publishers.clear();
    m_commands.clear();
    m_lesson = ClassroomSandbox::Lesson {};
}

void StreamTeacherScene::sendStreamCommand(int type, const QString &fromUserId, const QString &toUserId,
    const QString &streamId, int errorType, const QString &thirdUserId)
{
    // With type 2, sender T1, no receiver, stream P, error 0 and no third user, the line is 11, 0
    // and 3$2$T1$$P$0$$$ joined by tabs; split at $, that last field gives eight parts, the count
    // readStreamCommand checks.
    sandbox()->classroom()->sendLine(QStringLiteral("11\t0\t3$%1$%2$%3$%4$%5$%6$")
                                         .arg(type)
                                         .arg(fromUserId, toUserId, streamId)
                                         .arg(errorType)
                                         .arg(thirdUserId));
}

bool StreamTeacherScene::readStreamCommand(const QString &line, StreamCommand &command)
{
    const QStringList fields = line.split('\t');
    // A client line must have exactly five tab fields, 11 first and a fourth field starting 3$
    // that splits into eight parts; anything else is not taken as a stream command.
    if (fields.size() != 5 || fields.at(0) != QLatin1String("11") || !fields.at(3).startsWith(QLatin1String("3$")))
        return false;
    const QStringList parts = fields.at(3).split('$');
    if (parts.size() != 8)
        return false;
    // Field 1 equal to 1 marks a personal command and field 2 is its target; the sixth $ part, the
    // third user, is not kept.
    command.personal = fields.at(1) == QLatin1String("1");
    command.target = fields.at(2);
    command.type = parts.at(1).toInt();
    command.fromUserId = parts.at(2);
    command.toUserId = parts.at(3);
    command.streamId = parts.at(4);
    command.errorType = parts.at(5).toInt();
    return true;
}

void StreamTeacherScene::onLine(const QString &line)
{
    // The join line: "6", user id, class id, ...
    if (line.startsWith(QLatin1String("6\t")))
        m_joinedUserId = line.section('\t', 1, 1);
    // Every line is checked for a join first, so a join line also goes on to the command check,
    // where it fails.
    StreamCommand command;
    if (!readStreamCommand(line, command))
        return;
    qInfo().noquote() << "stream teacher: stream command" << line;
    // Commands pile up until endClass() clears them.
    m_commands.append(command);
    emit streamCommandReceived(command);
}
