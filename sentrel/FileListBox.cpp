#include "sentrel/FileListBox.h"

#include <QDir>

namespace kesto {

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
    // The selection, not the current row: focus entering the list makes its first row current
    // without selecting it, and that must not put a name into the box that deletion acts on.
    connect(this, &QListWidget::itemSelectionChanged, this, &TFileListBox::ShowSelectedName);
}

void TFileListBox::SetMask(const QString& mask) {
    mask_ = mask;
    Reread();
}

void TFileListBox::SetFolder(const QString& folder) {
    folder_ = folder;
    Reread();
}

void TFileListBox::SetFileEdit(QLineEdit* edit) {
    fileEdit_ = edit;
    ShowSelectedName();
}

void TFileListBox::Reread() {
    clear();
    if (!folder_.isEmpty()) {
        // File masks match without regard to case, as they do on the desktop the operators know.
        QDir dir(folder_, mask_, QDir::Name | QDir::IgnoreCase, QDir::Files);
        addItems(dir.entryList());
    }
    ShowSelectedName();
}

void TFileListBox::ShowSelectedName() {
    if (!fileEdit_) return;
    const QList<QListWidgetItem*> selected = selectedItems();
    fileEdit_->setText(selected.isEmpty() ? mask_ : selected.front()->text());
}

} // namespace kesto
