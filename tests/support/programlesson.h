#ifndef PROGRAMLESSON_H
#define PROGRAMLESSON_H

#include "sandbox/classpanelscene.h"
#include "sandbox/classroomsandbox.h"
#include "sandbox/filescene.h"
#include "sandbox/screenlockscene.h"
#include "tests/support/clientprogram.h"
#include "tests/support/probedinput.h"
#include "tests/support/xvfbdisplay.h"

#include <QDebug>
#include <QScopedPointer>
#include <QtTest>

// What the desktop tests that drive the program as built share (they link testprogram and classroomsandbox): the
// sandboxed school service with nothing of its own script (the lock and the boxes come when the test sends them), the
// program signed in and in a lesson on the desktop and at the scale CTest chose, come to rest maximised, the card
// answered as a student answers it, and what a failed function leaves a person to read.
class ProgramLesson
{
public:
    static constexpr int waitMs = 60000;

    explicit ProgramLesson(XvfbDisplay *display)
        : m_display(display)
    { }
    ~ProgramLesson()
    {
        m_program.reset();
        delete m_sandbox;
    }

    bool startService()
    {
        m_sandbox = new ClassroomSandbox;
        if (!m_sandbox->start())
            return false;
        constexpr int tenMinutesMs = 10 * 60 * 1000;
        m_sandbox->findChild<ClassPanelScene *>()->setStep(tenMinutesMs);
        ScreenLockScene::Timing late;
        late.firstLockMs = late.secondLockMs = tenMinutesMs;
        m_sandbox->findChild<ScreenLockScene *>()->setTiming(late);
        return true;
    }
    ClassroomSandbox *sandbox() const { return m_sandbox; }
    ClassPanelScene *panel() const { return m_sandbox->findChild<ClassPanelScene *>(); }
    ClientProgram *program() const { return m_program.data(); }

    ClientProgram::Service service() const { return serviceOf(m_sandbox); }
    // The sandbox's ports as the program is started against them.
    static ClientProgram::Service serviceOf(ClassroomSandbox *sandbox)
    {
        ClientProgram::Service service;
        service.httpPort = sandbox->httpPort();
        service.classroomPort = sandbox->classroomPort();
        if (FileScene *files = FileScene::of(sandbox))
            service.filePort = files->filePort();
        return service;
    }

    // The student's lesson, or the lecturer's; another of the course list with its window's view. True once its
    // window has come to rest maximised.
    bool enter(bool lecturer = false, const QString &title = QString(), const QString &viewClass = QString())
    {
        m_viewClass = viewClass.isEmpty() ? QStringLiteral("SchoolClassView") : viewClass;
        m_program.reset(new ClientProgram(m_display));
        const ClassroomSandbox::Account account = m_sandbox->accounts().value(lecturer ? 1 : 0);
        m_program->rememberAccount(account.userCode, account.password);
        if (lecturer)
            m_program->setUserType(0);
        // The desktop's scale as CTest named it: "qt1.5" is Qt's scale factor.
        const QString scale = qEnvironmentVariable("TAVI_TEST_SCALE");
        if (scale.startsWith("qt"))
            m_program->setEnvironment("QT_SCALE_FACTOR", scale.mid(2));
        for (auto it = m_environment.constBegin(); it != m_environment.constEnd(); ++it)
            m_program->setEnvironment(it.key(), it.value());
        if (!m_program->start(service()))
            return false;
        const QString lesson = title.isEmpty() ? QString::fromUtf8("分数的初步认识") : title;
        return m_program->enterLesson(lesson, m_viewClass, waitMs) && settled();
    }
    QString viewClass() const { return m_viewClass; }
    // What the program finds in its environment besides (a null value leaves the variable out).
    void setProgramEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }

    // The class window, come to rest maximised (the same on two looks).
    bool settled()
    {
        QRect last;
        const ProbeSnapshot seen = m_program->waitFor(
            [&](const ProbeSnapshot &snapshot) {
                const ProbedWidget window = snapshot.windowHolding(m_viewClass);
                if (window.isNull() || !ProbedInput::hasState(window, "maximized"))
                    return false;
                const QRect now = m_display->clientGeometry(window.windowId());
                const bool same = now == last && now.isValid() && m_program->isPlaced(window);
                last = now;
                return same;
            },
            waitMs);
        return !seen.windowHolding(m_viewClass).isNull() && last.isValid();
    }

    // The option clicked on the card and the answer submitted, as the classroom then has it.
    bool answerCard(const QString &letter)
    {
        ProbeSnapshot seen = m_program->snapshot();
        const ProbedWidget card = seen.windowHolding("AnswerCard");
        if (card.isNull() || !m_program->click(seen.withText(letter, "QPushButton", card)))
            return false;
        seen = m_program->waitFor(
            [&](const ProbeSnapshot &snapshot) { return snapshot.withText(letter, "QPushButton").isChecked(); },
            waitMs);
        if (!m_program->click(seen.named("button_submit", "QPushButton", card)))
            return false;
        return turnUntil(
            [&] { return !panel()->answers().isEmpty() && panel()->answers().last().split('\t').value(3) == letter; },
            waitMs);
    }

    // After each function: what the program showed and said when it failed (the lines holding any of the marks
    // from its start on), then the program ends.
    void cleanup(const QStringList &marks = {})
    {
        if (m_program && QTest::currentTestFailed()) {
            ProbedInput::dump(m_program->snapshot(), QString::fromUtf8(QTest::currentTestFunction()));
            qWarning().noquote() << "the program's output:" << m_program->output().right(8000);
            const QStringList lines = m_program->output().split('\n');
            for (const QString &line : lines) {
                if (std::any_of(marks.cbegin(), marks.cend(), [&](const QString &mark) { return line.contains(mark); }))
                    qWarning().noquote() << line;
            }
        }
        m_program.reset();
    }

private:
    XvfbDisplay *m_display;
    ClassroomSandbox *m_sandbox = nullptr;
    QScopedPointer<ClientProgram> m_program;
    QString m_viewClass = QStringLiteral("SchoolClassView");
    QMap<QString, QString> m_environment;
};

#endif // PROGRAMLESSON_H
