#pragma once
// The look of a Chinese desktop: the window font "宋体" at 15 pixels, drawn with a font that
// has Chinese glyphs, and message boxes whose buttons speak Chinese.

#include <QFont>
#include <QMessageBox>
#include <QString>

class QWidget;

namespace kesto {

// "宋体" at 15 pixels.
QFont WindowFont();

// Maps "宋体" to the Chinese fonts this desktop has, makes the window font the font of every
// window and dialog, and has Qt's own texts speak Chinese. Call before the first window is built.
void InstallChineseDesktop();

// A modal message box with one "确定" button.
void ShowChineseMessage(QWidget* parent, const QString& caption, const QString& text,
                        QMessageBox::Icon icon = QMessageBox::NoIcon);

} // namespace kesto
