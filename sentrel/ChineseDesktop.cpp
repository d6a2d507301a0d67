#include "sentrel/ChineseDesktop.h"

#include <QApplication>
#include <QPushButton>

namespace kesto {

QFont SentrelFont() {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(15);
    return font;
}

void InstallChineseDesktopFont() {
    // Without the substitution "宋体" falls back to a Latin font and Chinese text turns to boxes.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei")});
    QApplication::setFont(SentrelFont());
}

void ShowChineseMessage(QWidget* parent, const QString& caption, const QString& text,
                        QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.setFont(SentrelFont());
    box.exec();
}

} // namespace kesto
