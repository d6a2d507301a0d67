// Sentrel: the daily database backup. Without arguments it shows its window; with
// --backup-now it makes one backup with the same settings and ends, for cron or a timer unit.

#include "desktop/ChineseDesktop.h"
#include "platform/ExceptionHandler.h"
#include "sentrel/BackupNow.h"
#include "sentrel/BackupWindow.h"
#include "sentrel/ProgramFolder.h"

#include <QApplication>
#include <QMessageBox>
#include <csignal>
#include <cstring>
#include <iostream>

namespace {

bool WantsBackupNow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--backup-now") == 0) return true;
    return false;
}

int RunWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sentrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("数据库备份"));
    kesto::InstallChineseDesktop();
    // What a handler does not trap is shown in a message box with the error's text.
    kesto::SetExceptionHandler([](const std::exception& error) {
        kesto::ShowChineseMessage(QApplication::activeWindow(), QStringLiteral("数据库备份"),
                                  QString::fromStdString(error.what()), QMessageBox::Critical);
    });
    kesto::TKestobuckupForm form(kesto::DesktopSeams());
    if (form.LoginFailed()) return 1;
    form.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    // Past a file size limit the write is to fail with EFBIG and be reported, not end the
    // program and leave a partial file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    if (WantsBackupNow(argc, argv))
        return kesto::RunBackupNow(kesto::ProgramFolder(), kesto::NowLocal, std::cout, std::cerr);
    return RunWindow(argc, argv);
}
