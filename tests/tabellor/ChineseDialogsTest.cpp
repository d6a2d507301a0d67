// The real dialogs of the window, answered while they are up: Chinese captions and buttons, the
// window's font, the file dialogs' filter and their lack of questions.

#include "tabellor/ChineseDialogs.h"

#include "desktop/ChineseDesktop.h"
#include "tests/support/TestServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace kesto::tabellor {
namespace {

using kesto::test::ScratchPath;
using kesto::test::WriteFileBytes;

// Collects the captions of the dialog's visible buttons that have text, so hidden buttons and
// buttons without a caption never reach the comparison.
QStringList ButtonTexts(QWidget* dialog) {
    QStringList texts;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->text().isEmpty()) texts << button->text();
    // Sorting makes the result independent of the platform's button order; each test sorts its
    // expected list the same way before comparing.
    texts.sort();
    return texts;
}

// The fixture uses a plain shown widget as the parent window, with the window font applied.
// dialogs_ is the real dialog implementation under test, and answered_ counts the modal dialogs
// the polling timer has met.
class TabellorDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        // The font is set before any dialog opens, so each test can compare the dialog's font with
        // its parent's.
        window_.setFont(WindowFont());
        window_.show();
    }

    // Answers the first dialog that comes up with the given action; any later one (a question
    // nobody expected) is counted and cancelled, so that a failure can never hang the test.
    void AnswerDialog(std::function<void(QWidget*)> answer) {
        // The timer is parented to the window, so it is deleted with the fixture even if it never
        // stops.
        auto* timer = new QTimer(&window_);
        // It polls instead of waiting for a signal, because the call under test blocks in the
        // dialog's own event loop. The timer still fires inside that nested loop.
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, answer] {
            // This is null before the dialog is shown or after it closed. That tick then does
            // nothing and a later one tries again.
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            // The post-increment means the first dialog seen reads 0 and gets the test's answer.
            // Any later one reads 1 or more, is rejected and stops the polling, so the blocked
            // call returns.
            if (answered_++ == 0) {
                answer(dialog);
            } else {
                // The cast takes every modal widget met here to be a QDialog.
                static_cast<QDialog*>(dialog)->reject();
                timer->stop();
            }
        });
        timer->start(20);
    }

    QWidget window_;
    TChineseDialogs dialogs_;
    int answered_ = 0;
};

// Shows a message and records the box while it is up. Exactly one dialog must appear, with the
// application title as caption, the text unchanged, a single button, and the parent's font.
TEST_F(TabellorDialogs, MessageHasOneChineseButtonTheWindowsFontAndTheApplicationTitle) {
    QString title, text;
    QStringList buttons;
    QFont font;
    // The lambda only records values. The checks run after ShowMessage returns, because an ASSERT
    // inside the lambda ends just the lambda.
    AnswerDialog([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        buttons = ButtonTexts(box);
        font = box->font();
        // Accepting closes the box, so ShowMessage can return.
        box->accept();
    });
    dialogs_.ShowMessage(&window_, QStringLiteral("备份完成！"));
    EXPECT_EQ(answered_, 1);
    EXPECT_EQ(title.toStdString(), "Kesto数据库管理工具");
    EXPECT_EQ(text.toStdString(), "备份完成！");
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});
    EXPECT_EQ(font, window_.font());
}

// Runs the same box twice, confirmed and then cancelled. answered_ is reset so each pass answers
// its first dialog.
TEST_F(TabellorDialogs, InputBoxGivesTheTypedTextOrNothingWhenCancelled) {
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "confirmed");
        answered_ = 0;
        QString title, prompt, shownDefault;
        QStringList buttons;
        QFont font;
        AnswerDialog([&](QWidget* dialog) {
            auto* box = qobject_cast<QInputDialog*>(dialog);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            prompt = box->labelText();
            shownDefault = box->textValue();
            buttons = ButtonTexts(box);
            font = box->font();
            // The text is set with blanks around it, to show it comes back untrimmed on accept and
            // as an empty string on reject.
            box->setTextValue(QStringLiteral(" 新库 "));
            cancel ? box->reject() : box->accept();
        });
        // The arguments are the caption, the prompt and the default text, and each is checked
        // against what the box showed.
        QString answer = dialogs_.InputBox(&window_, QStringLiteral("请填入数据库名称"),
                                           QStringLiteral("数库库名称"), QStringLiteral("默认"));
        EXPECT_EQ(answer.toStdString(), cancel ? "" : " 新库 ");
        EXPECT_EQ(title.toStdString(), "请填入数据库名称");
        EXPECT_EQ(prompt.toStdString(), "数库库名称");
        EXPECT_EQ(shownDefault.toStdString(), "默认");
        QStringList expectedButtons{QStringLiteral("取消"), QStringLiteral("确定")};
        expectedButtons.sort();
        EXPECT_EQ(buttons, expectedButtons);
        EXPECT_EQ(font, window_.font());
    }
}

// label names the case. save chooses SaveFileName over OpenFileName. fileExists writes a file at
// the path before the dialog opens. typedName is the file name typed into the name box.
struct FileCase {
    const char* label;
    bool save;
    bool fileExists;
    const char* typedName;
};

// Lets gtest print the case by its label instead of as raw bytes.
void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.label;
}

class TabellorFileDialog : public TabellorDialogs, public ::testing::WithParamInterface<FileCase> {};

// The name comes back as typed: no suffix added, no question about an existing file, no
// complaint about a missing one.
TEST_P(TabellorFileDialog, TakesTheNameAsTypedWithoutAQuestion) {
    const FileCase& c = GetParam();
    // create_directories also succeeds when the folder already exists from an earlier case.
    const std::string folder = ScratchPath("files");
    std::filesystem::create_directories(folder);
    const QString path = QString::fromStdString(folder + "/" + c.typedName);
    // A file that already exists is where a save could normally ask about overwriting; the test
    // requires no such question.
    if (c.fileExists) WriteFileBytes(path.toStdString(), "old");
    QStringList filters, buttons;
    QString title;
    QFont font;
    AnswerDialog([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        title = dialog->windowTitle();
        // Only the dialog's button box is searched, so the expected pair is exactly its accept and
        // cancel buttons.
        buttons = ButtonTexts(dialog->findChild<QDialogButtonBox*>());
        font = dialog->font();
        // An empty default suffix is what keeps a typed "backup" from gaining an extension.
        EXPECT_EQ(dialog->defaultSuffix(), "");
        // Typed into the name box as an operator does (selectFile leaves a focused box alone).
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameBox, nullptr);
        // The full path is typed, so the name returned must equal it character for character.
        nameBox->setText(path);
        // accept is virtual, so the static_cast still reaches QFileDialog's own accept.
        static_cast<QDialog*>(dialog)->accept(); // the file dialog's own checks run
    });
    const QString filter = QStringLiteral("数据描述文件 (*.sql)");
    QString chosen =
        c.save ? dialogs_.SaveFileName(&window_, filter) : dialogs_.OpenFileName(&window_, filter);
    EXPECT_EQ(chosen.toStdString(), path.toStdString());
    // An overwrite question or a missing-file warning would be a second modal dialog. The timer
    // would reject it and raise answered_ to 2.
    EXPECT_EQ(answered_, 1) << "a question came up after the dialog";
    EXPECT_EQ(filters, QStringList{filter});
    EXPECT_EQ(title.toStdString(), c.save ? "另存为" : "打开");
    QStringList expectedButtons{QStringLiteral("取消"),
                                c.save ? QStringLiteral("保存") : QStringLiteral("打开")};
    expectedButtons.sort();
    EXPECT_EQ(buttons, expectedButtons);
    EXPECT_EQ(font, window_.font());
}

// The four cases are: saving over an existing file, saving a name without a suffix, opening a
// missing file and opening an existing one. The last lambda names each instance after its label,
// e.g. .../SaveOverExisting.
INSTANTIATE_TEST_SUITE_P(Tabellor, TabellorFileDialog,
                         ::testing::Values(FileCase{"SaveOverExisting", true, true, "old.sql"},
                                           FileCase{"SaveWithoutSuffix", true, false, "backup"},
                                           FileCase{"OpenMissing", false, false, "missing.sql"},
                                           FileCase{"OpenExisting", false, true, "dump.sql"}),
                         [](const auto& testParam) { return std::string(testParam.param.label); });

// A rejected file dialog must give a null QString, not a path.
TEST_F(TabellorDialogs, CancelledFileDialogGivesNothing) {
    AnswerDialog([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_EQ(dialogs_.SaveFileName(&window_, QStringLiteral("数据描述文件 (*.sql)")), QString());
}

// No dialog is expected here, so no answer is set up; the window just has to be hidden afterwards.
TEST_F(TabellorDialogs, CloseProgramClosesTheWindow) {
    dialogs_.CloseProgram(&window_);
    EXPECT_FALSE(window_.isVisible());
}

} // namespace
} // namespace kesto::tabellor
