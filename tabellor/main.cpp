// Tabellor: back up, restore and create MySQL databases by hand.

#include "desktop/ChineseDesktop.h"
#include "platform/ExceptionHandler.h"
#include "tabellor/ChineseDialogs.h"
#include "tabellor/ManagerWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <csignal>

int main(int argc, char** argv) {
    // Past a file size limit the write is to fail with EFBIG and be reported, not end the
    // program and leave a partial file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tabellor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kesto数据库管理工具"));
    kesto::InstallChineseDesktop();
    // What a handler does not trap, and every statement a restore cannot execute, is shown in a
    // message box with the error's text.
    kesto::SetExceptionHandler([](const std::exception& error) {
        kesto::ShowChineseMessage(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                                  QString::fromStdString(error.what()), QMessageBox::Critical);
    });
    kesto::tabellor::TForm1 form(std::make_unique<kesto::tabellor::TChineseDialogs>());
    form.show();
    return app.exec();
}
