#pragma once
// A list of the files of one folder that match a mask; the selected name goes into an edit box.

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QString>

namespace kesto {

class TFileListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit TFileListBox(QWidget* parent = nullptr);

    QString Mask() const { return mask_; }
    void SetMask(const QString& mask);
    QString Folder() const { return folder_; }
    // Shows the files of the folder; the edit box shows the mask again.
    void SetFolder(const QString& folder);
    // The edit box that receives the selected file's name.
    void SetFileEdit(QLineEdit* edit);
    // Reads the folder again.
    void Reread();

  private:
    void ShowSelectedName();

    QString mask_ = QStringLiteral("*.*");
    QString folder_;
    QPointer<QLineEdit> fileEdit_;
};

} // namespace kesto
