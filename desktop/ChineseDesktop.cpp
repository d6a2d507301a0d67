#include "desktop/ChineseDesktop.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

namespace kesto {

QFont WindowFont() {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(15);
    return font;
}

void InstallChineseDesktop() {
    // Without the substitution "宋体" falls back to a Latin font and Chinese text turns to boxes.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei")});
    QApplication::setFont(WindowFont());
    // Qt's own texts (the edit boxes' context menus, standard buttons) in Chinese where the
    // translations are installed; without them they stay English and nothing else changes.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void ShowChineseMessage(QWidget* parent, const QString& caption, const QString& text,
                        QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.setFont(WindowFont());
    box.exec();
}

} // namespace kesto
