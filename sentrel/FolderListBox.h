#pragma once
// A list of folders: the path down to the current folder, then its subfolders, each indented
// by its depth. A double click opens a folder; the linked file list follows.

#include <QListWidget>
#include <QString>

namespace kesto {

class TFileListBox;

class TFolderListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit TFolderListBox(QWidget* parent = nullptr);

    QString Folder() const { return folder_; }
    void SetFolder(const QString& folder);
    void SetFileList(TFileListBox* fileList);

  signals:
    void FolderChanged(const QString& folder);

  private:
    void AddFolderItem(const QString& path, const QString& name, int depth);
    void OpenItem(QListWidgetItem* item);

    QString folder_;
    TFileListBox* fileList_ = nullptr;
};

} // namespace kesto
