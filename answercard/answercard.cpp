/*
 * Shows a quiz question as a grid of lettered toggle buttons and, after a submission, replaces
 * them with a right-or-wrong mark and the two answers. deQuestionInfo stores the question and
 * calls setUiState, which rebuilds the buttons through onSetOption and clearOptions whenever the
 * option count differs from what the grid holds or a reset is asked for. OnSubmitAnswer reads the
 * checked letters, sends the verdict through the global socket client manager and calls setUiState
 * again to show the result view. OnStopQuestion and exitQuestion both return to the empty waiting
 * state, and only exitQuestion clears m_questionActive and hides the card. Notices share one
 * message box, which is closed whenever the card hides or a question stops.
 */
#include "answercard/answercard.h"

#include "vrek/socketclientmanager.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/stringutil.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
// Submit button artwork: one image normally and another under the mouse, with white bold text
// either way.
const char *const submitStyle
    = "QPushButton{border-image:url(:/image/answer/en1.png);color:#fff;font:bold 14px;font-family:微软雅黑;}"
      "QPushButton:hover{border-image:url(:/image/answer/en2.png);color:#fff;font:bold 14px;font-family:微软雅黑;}";
// Option buttons show one image with grey text unchecked and another with white text checked, so
// the check state is the picture the student sees.
const char *const optionStyle
    = "QPushButton:!checked{border-image:url(:/image/answer/_r1_c3.png);color:#4E5666;font:bold "
      "16px;font-family:微软雅黑;}QPushButton:checked{border-image:url(:/image/answer/_r1_c1.png);color:#fff;font:bold "
      "16px;font-family:微软雅黑;}";
// Marks of the result: answer 0 right, 1 wrong, anything else none.
constexpr int answerRight = 0;
constexpr int answerWrong = 1;
constexpr int answerNone = 3;
// Side in pixels of each square option button.
constexpr int optionSide = 34;
// Side in pixels of the square right/wrong mark in the result view.
constexpr int markSide = 75;
} // namespace

AnswerCard::AnswerCard(QWidget *parent)
    : QWidget(parent)
{
    // buildForm comes first because it creates m_submitButton, m_options, m_label and m_line,
    // which every following line uses.
    buildForm();
    setWindowFlag(Qt::FramelessWindowHint);
    connect(m_submitButton, &QPushButton::clicked, this, &AnswerCard::OnSubmitAnswer);
    // The group has no parent, so the destructor deletes it.
    m_buttonGroup = new QButtonGroup();
    // The grid is installed on m_options and holds either the option buttons or the result labels;
    // clearOptions empties it between the two.
    m_optionsLayout = new QGridLayout(m_options);
    m_optionsLayout->setContentsMargins(35, 0, 0, 0);
    // Enter submits, as a desktop box's default button.
    m_submitButton->setDefault(true);
    m_submitButton->setFixedSize(98, 40);
    m_submitButton->setStyleSheet(QString::fromUtf8(submitStyle));
    m_line->setStyleSheet("color:#eee;");
    m_label->setStyleSheet("font:14px;color:#999");
    // The card starts hidden; deQuestionInfo only emits signalAnswerCardShow and never shows the
    // card itself.
    hide();
}

AnswerCard::~AnswerCard()
{
    // This is the only member without a Qt parent; the widgets and layouts are deleted along with
    // the card.
    delete m_buttonGroup;
}

void AnswerCard::buildForm()
{
    // The QWidget#AnswerCard selector below matches this object name, so the white background
    // applies to the card alone and not to its children.
    setObjectName("AnswerCard");
    setWindowTitle(QString());
    resize(400, 300);
    setStyleSheet("QWidget#AnswerCard{\n\tbackground-color: white;\n}");
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");

    auto *gridLayout = new QGridLayout();
    gridLayout->setObjectName("gridLayout");
    m_options = new QWidget(this);
    m_options->setObjectName("options");
    gridLayout->addWidget(m_options, 0, 0);
    verticalLayout->addLayout(gridLayout);

    auto *noteLayout = new QHBoxLayout();
    noteLayout->setObjectName("horizontalLayout");
    noteLayout->setContentsMargins(35, 0, 0, 0);
    m_label = new QLabel(QStringLiteral("备注：选中代表你的作答"), this);
    m_label->setObjectName("label");
    noteLayout->addWidget(m_label, 1);
    noteLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The note keeps stretch 1 and the spacer after it gets 3, so the label takes a quarter of the
    // spare width.
    noteLayout->setStretch(1, 3);
    verticalLayout->addLayout(noteLayout);

    auto *lineLayout = new QHBoxLayout();
    lineLayout->setObjectName("horizontalLayout_3");
    m_line = new QFrame(this);
    m_line->setObjectName("line_2");
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    lineLayout->addWidget(m_line);
    verticalLayout->addLayout(lineLayout);

    auto *buttonLayout = new QHBoxLayout();
    buttonLayout->setObjectName("horizontalLayout_4");
    m_submitButton = new QPushButton(QStringLiteral("等待答题"), this);
    m_submitButton->setObjectName("button_submit");
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonLayout->addWidget(m_submitButton);
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(buttonLayout);
}

// Empties the options grid, whether it holds option buttons or result labels. takeAt(0) is
// repeated until it returns null, so count() ends at 0. Buttons leave the group before they are
// deleted, so buttons() afterwards lists only what a later onSetOption adds. Items without a
// widget are deleted alone.
void AnswerCard::clearOptions()
{
    while (QLayoutItem *item = m_optionsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                m_buttonGroup->removeButton(button);
            delete widget;
        }
        delete item;
    }
}

// Takes a question as a map with the keys type, title, Ace and Options; a missing key reads as 0
// or an empty string. An empty map is logged, and the stored question and the card's widgets stay
// as they were.
void AnswerCard::deQuestionInfo(QVariantMap question)
{
    m_questionActive = true;
    if (question.isEmpty()) {
        qWarning() << "AnswerCard:"
                   << "the question from teacher is fomat error!" << question;
        return;
    }
    m_questionInfo.type = question.value("type").toInt();
    m_questionInfo.title = question.value("title").toString();
    m_questionInfo.ace = question.value("Ace").toString();
    m_questionInfo.options = question.value("Options").toInt();
    // With resetButton true the buttons are rebuilt even when the count is unchanged, so nothing
    // stays checked from the last question. ButtonEnable true with an empty yourAnswer selects the
    // question view.
    setUiState(m_questionInfo.options, true, m_questionInfo.type, m_questionInfo.title, QStringLiteral("提交答案"),
        true, answerNone, QString(), m_questionInfo.ace);
    emit signalAnswerCardShow();
}

void AnswerCard::onSetOption(int count, bool multi)
{
    // The result view moves the grid to margins (0, 29, 0, 0); this puts back the 35-pixel left
    // inset of the question view.
    m_optionsLayout->setContentsMargins(35, 0, 0, 0);
    clearOptions();
    // The letters end at Z; a count below 0 is none.
    const int options = qBound(0, count, maxOptions);
    // For example, a count of 30 builds A to Z and logs a warning, and a count of -1 builds
    // nothing and logs a warning.
    if (options != count)
        qWarning() << "AnswerCard: options out of range, count:" << count;
    for (int i = 0; i < options; ++i) {
        // Button i is labelled with the i-th letter and gets id i in the group: id 0 is A and id 2
        // is C.
        auto *button = new QPushButton(QString(QChar('A' + i)), m_options);
        button->setFixedSize(optionSide, optionSide);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setStyleSheet(QString::fromUtf8(optionStyle));
        m_buttonGroup->addButton(button, i);
        // Six to a row: A-F, then G-L, and so on.
        m_optionsLayout->addWidget(button, i / optionsPerRow, i % optionsPerRow, Qt::AlignLeft);
    }
    // For types 0 and 1, setUiState sets exclusivity again by type right after calling this.
    m_buttonGroup->setExclusive(multi);
}

// Drives both views. The option grid is rebuilt when answerCount differs from the grid's item
// count or resetButton is set. When ButtonEnable is false and yourAnswer is not empty, the grid's
// contents are replaced by a mark and two labels; otherwise the note, line and submit button are
// shown. value is not used.
void AnswerCard::setUiState(int answerCount, bool resetButton, int type, QString value, QString buttonText,
    bool ButtonEnable, int answer, QString yourAnswer, QString rightAnswer)
{
    Q_UNUSED(value)
    if (answerCount != m_optionsLayout->count() || resetButton)
        onSetOption(answerCount, type != 0);
    qInfo() << "type:" << type;
    // Types 0 and 1 set the title and exclusivity. Type 2 changes only the title and keeps what
    // onSetOption set. Any other type changes neither.
    switch (type) {
    case 0:
        setWindowTitle(QStringLiteral("单选题"));
        m_buttonGroup->setExclusive(true);
        break;
    case 1:
        setWindowTitle(QStringLiteral("多选题"));
        m_buttonGroup->setExclusive(false);
        break;
    case 2:
        setWindowTitle(QStringLiteral("题型"));
        break;
    default:
        break;
    }
    m_submitButton->setEnabled(ButtonEnable);
    m_submitButton->setText(buttonText);

    // Question or waiting view: the grid stays as it was built above.
    if (ButtonEnable || yourAnswer.isEmpty()) {
        m_label->show();
        m_line->show();
        m_submitButton->show();
        return;
    }
    // Result view: the buttons are cleared and the grid gets the mark, then your answer, then the
    // right answer, one per row.
    clearOptions();
    auto *mark = new QLabel(m_options);
    mark->setObjectName("markLabel");
    mark->setFixedSize(markSide, markSide);
    // The right answer comes from the lecturer's side as it typed it: clipped like any outside text.
    const QString shownRight = StringUtil::clippedText(rightAnswer);
    auto *yours = new QLabel(QStringLiteral("你的答案：%1").arg(yourAnswer), m_options);
    yours->setObjectName("yourAnswerLabel");
    auto *right = new QLabel(QStringLiteral("正确答案：%1").arg(shownRight), m_options);
    right->setObjectName("rightAnswerLabel");
    // Both labels get the same width: six pixels per character plus ten characters, scaled by
    // g_uiScale. Answers "AC" and "AC" at scale 1 give (2 + 10) * 6 = 72.
    const int textWidth = int(qMax((yourAnswer.size() + 10) * 6, (shownRight.size() + 10) * 6) * g_uiScale);
    for (QLabel *text : { yours, right }) {
        // Plain text, so the lecturer's answer is shown as typed and is never read as markup.
        text->setTextFormat(Qt::PlainText);
        text->setStyleSheet("font:14x;color:#000");
        // Never narrower than the text itself: a cut answer reads as another answer.
        text->ensurePolished();
        text->setFixedSize(qMax(textWidth, text->sizeHint().width()), 30);
    }
    // answerNone, or any value other than these two, leaves the mark without an image.
    if (answer == answerRight)
        mark->setStyleSheet("border-image: url(:/image/answer/yes_1.png);");
    else if (answer == answerWrong)
        mark->setStyleSheet("border-image: url(:/image/answer/wrong_1.png);");
    m_optionsLayout->setContentsMargins(0, 29, 0, 0);
    m_optionsLayout->addWidget(mark, 0, 0, Qt::AlignCenter);
    m_optionsLayout->addWidget(yours, 1, 0, Qt::AlignCenter);
    m_optionsLayout->addWidget(right, 2, 0, Qt::AlignCenter);
    // The note, line and submit button stay hidden until a later call with ButtonEnable true or an
    // empty yourAnswer shows them again.
    m_label->hide();
    m_line->hide();
    m_submitButton->hide();
}

void AnswerCard::OnSubmitAnswer()
{
    // Submits only while a question is active; after exitQuestion, Enter or a click does nothing.
    if (!m_questionActive)
        return;
    QString answer;
    // The checked letters are concatenated in the order the group lists its buttons, so A and C
    // checked give "AC". The result is compared with ace exactly, character for character.
    for (QAbstractButton *button : m_buttonGroup->buttons()) {
        if (button->isChecked())
            answer += button->text();
    }
    // Nothing is checked: the student is asked to choose, and nothing is sent.
    if (answer.isEmpty()) {
        showChoiceBox();
        return;
    }
    const bool right = answer == m_questionInfo.ace;
    if (!g_socketClientManager || !g_socketClientManager->canDeliver()) {
        // Told, and the card stays as it is: the answer can be submitted again once the connection is back.
        qWarning() << "the connection cannot deliver now, the answer is kept:" << answer;
        showNoticeBox(QStringLiteral("网络连接已断开，答案未提交，请稍后再提交"));
        return;
    }
    // The verdict is sent as "yes" or "no" along with the letters.
    g_socketClientManager->sendAnswerInfo(answer, right ? QStringLiteral("yes") : QStringLiteral("no"));
    // With ButtonEnable false and a non-empty answer, setUiState shows the result view with the
    // right or wrong mark.
    setUiState(m_questionInfo.options, false, m_questionInfo.type, m_questionInfo.title, QStringLiteral("提交成功"),
        false, right ? answerRight : answerWrong, answer, m_questionInfo.ace);
    emit signalAnswerSubmitted();
}

void AnswerCard::showChoiceBox()
{
    showNoticeBox(QStringLiteral("请选择答案!"));
}

void AnswerCard::showNoticeBox(const QString &text)
{
    // Only one box exists at a time: while m_choiceBox is alive, its text is replaced and it is
    // brought to the front instead of a second box being opened.
    if (m_choiceBox) {
        m_choiceBox->setText(text);
        m_choiceBox->raise();
        m_choiceBox->activateWindow();
        return;
    }
    // Over the card and blocking only the card, and gone with it: a box left behind when the lecturer ends the
    // question would block the class window from under it.
    m_choiceBox = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, this);
    // The box is deleted when closed; the QPointer then reads null, and the next notice builds a
    // new box.
    m_choiceBox->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the box window-modal and returns at once, so this slot does not wait for the
    // student.
    m_choiceBox->open();
}

void AnswerCard::closeChoiceBox()
{
    if (m_choiceBox)
        m_choiceBox->close();
}

void AnswerCard::hideEvent(QHideEvent *event)
{
    // Closing the box here covers every way the card is hidden, exitQuestion included.
    closeChoiceBox();
    QWidget::hideEvent(event);
}

void AnswerCard::OnStopQuestion()
{
    closeChoiceBox();
    // Returns to waiting while the card stays visible: no options, no result, and the submit
    // button disabled and labelled 等待答题. m_questionActive stays true.
    setUiState(0, false, 2, QString(), QStringLiteral("等待答题"), false, answerNone, QString(), QString());
}

void AnswerCard::exitQuestion()
{
    // resetButton true clears the grid even when it already has no items. After this, the card
    // refuses submissions and hides, and hideEvent closes any open notice.
    setUiState(0, true, 2, QString(), QStringLiteral("等待答题"), false, answerNone, QString(), QString());
    m_questionActive = false;
    hide();
}
