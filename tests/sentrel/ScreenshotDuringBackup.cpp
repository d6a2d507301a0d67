// Shows the real backup window, starts a backup and, halfway through the first table, has the
// X server's screen written to a PNG: what an operator sees while a dump runs.
//
//   sentrel_screenshot PROGRAM_FOLDER OUTPUT.png
//
// PROGRAM_FOLDER holds the config.ini to use; run it under an X server (screenshot.sh uses Xvfb).

#include "desktop/ChineseDesktop.h"
#include "sentrel/BackupWindow.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sentrel_screenshot PROGRAM_FOLDER OUTPUT.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("数据库备份"));
    kesto::InstallChineseDesktop();

    kesto::TKestobuckupFormSeams seams = kesto::DesktopSeams();
    seams.ProgramFolder = std::string(argv[1]) + "/";
    kesto::TKestobuckupForm form(seams);
    if (form.LoginFailed()) return 1;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    form.Timer1Timer(); // the clock shows a time, as it does after the first second
    QTest::qWait(300);

    bool taken = false;
    int importCode = -1;
    auto windowHandler = form.MyDump1().OnBackupProgress;
    form.MyDump1().OnBackupProgress = [&](kesto::TDADump& sender, const std::string& name, int num, int count,
                                          int percent) {
        windowHandler(sender, name, num, count, percent);
        if (taken || percent < 50) return;
        taken = true;
        // Whatever is on the screen now was drawn by the window's own repaints inside the dump.
        importCode =
            QProcess::execute(QStringLiteral("import"), {"-window", "root", QString::fromLocal8Bit(argv[2])});
    };
    form.BitBtn1Click();
    if (!taken || importCode != 0) {
        std::fprintf(stderr, "sentrel_screenshot: no screenshot taken (import exit %d)\n", importCode);
        return 1;
    }
    std::printf("%s\n", argv[2]);
    return 0;
}
