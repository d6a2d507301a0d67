/*
 * Lists the root, each folder down the current path, then the current folder's subfolders. Each
 * item is indented two spaces per depth and carries its full path in the user role. A double click
 * reopens the list at that path and passes the folder to the linked file list.
 */
#include "sentrel/FolderListBox.h"

#include "sentrel/FileListBox.h"

#include <QDir>

namespace kesto {
namespace {
constexpr int kPathRole = Qt::UserRole;
}

TFolderListBox::TFolderListBox(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemDoubleClicked, this, &TFolderListBox::OpenItem);
}

void TFolderListBox::SetFolder(const QString& folder) {
    folder_ = QDir(folder).absolutePath();
    clear();
    // Example: /opt/sentrel gives / at depth 0, opt at 1 and sentrel at 2, which becomes the
    // current row; its subfolders follow at depth 3.
    QStringList parts = folder_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = QStringLiteral("/");
    AddFolderItem(path, path, 0);
    for (int i = 0; i < parts.size(); ++i) {
        path = QDir(path).filePath(parts[i]);
        AddFolderItem(path, parts[i], i + 1);
    }
    setCurrentRow(count() - 1);
    const QStringList children = QDir(folder_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& child : children)
        AddFolderItem(QDir(folder_).filePath(child), child, parts.size() + 1);
    if (fileList_) fileList_->SetFolder(folder_);
    emit FolderChanged(folder_);
}

void TFolderListBox::SetFileList(TFileListBox* fileList) {
    fileList_ = fileList;
    if (fileList_ && !folder_.isEmpty()) fileList_->SetFolder(folder_);
}

void TFolderListBox::AddFolderItem(const QString& path, const QString& name, int depth) {
    auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
    item->setData(kPathRole, path);
}

void TFolderListBox::OpenItem(QListWidgetItem* item) {
    SetFolder(item->data(kPathRole).toString());
}

} // namespace kesto
