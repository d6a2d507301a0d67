#include "tabellor/ChineseDialogs.h"

#include "desktop/ChineseDesktop.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QWidget>

namespace kesto::tabellor {
namespace {

QFont FontOf(QWidget* parent) {
    return parent ? parent->font() : WindowFont();
}

// Qt's own dialog, not the platform's: only that one speaks Chinese and takes the window's font
// whatever desktop the program runs on.
QString AskForFile(QWidget* parent, const QString& caption, const QString& accept,
                   QFileDialog::AcceptMode mode, const QString& nameFilter) {
    QFileDialog dialog(parent, caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    // The open dialog takes any name too: a missing file is the restore's error to report.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(nameFilter);
    dialog.setLabelText(QFileDialog::Accept, accept);
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型:"));
    dialog.setFont(FontOf(parent));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

void TChineseDialogs::ShowMessage(QWidget* parent, const QString& text) {
    ShowChineseMessage(parent, QGuiApplication::applicationDisplayName(), text);
}

QString TChineseDialogs::InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                                  const QString& defaultText) {
    QInputDialog box(parent);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    box.setOkButtonText(QStringLiteral("确定"));
    box.setCancelButtonText(QStringLiteral("取消"));
    box.setFont(FontOf(parent));
    if (box.exec() != QDialog::Accepted) return QString();
    return box.textValue();
}

QString TChineseDialogs::SaveFileName(QWidget* parent, const QString& nameFilter) {
    return AskForFile(parent, QStringLiteral("另存为"), QStringLiteral("保存"), QFileDialog::AcceptSave,
                      nameFilter);
}

QString TChineseDialogs::OpenFileName(QWidget* parent, const QString& nameFilter) {
    return AskForFile(parent, QStringLiteral("打开"), QStringLiteral("打开"), QFileDialog::AcceptOpen,
                      nameFilter);
}

void TChineseDialogs::CloseProgram(QWidget* window) {
    // The last window closing ends the message loop and with it the program.
    window->close();
}

} // namespace kesto::tabellor
