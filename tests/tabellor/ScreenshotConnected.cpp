// Shows the real manager window, connects it, clicks a database and has the X server's screen
// written to a PNG: what an operator sees before backing up.
//
//   tabellor_screenshot HOST PORT USER PASSWORD DATABASE OUTPUT.png
//
// Run it under an X server (screenshot.sh uses Xvfb).

#include "desktop/ChineseDesktop.h"
#include "tabellor/ChineseDialogs.h"
#include "tabellor/ManagerWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: tabellor_screenshot HOST PORT USER PASSWORD DATABASE OUTPUT.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Kesto数据库管理工具"));
    kesto::InstallChineseDesktop();

    kesto::tabellor::TForm1 form(std::make_unique<kesto::tabellor::TChineseDialogs>());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    form.edtServer->setText(QString::fromLocal8Bit(argv[1]));
    form.edtPort->setText(QString::fromLocal8Bit(argv[2]));
    form.edtUserName->setText(QString::fromLocal8Bit(argv[3]));
    form.edtPwd->setText(QString::fromLocal8Bit(argv[4]));
    form.btnConnection->click();
    QList<QListWidgetItem*> database =
        form.lstDatabases->findItems(QString::fromLocal8Bit(argv[5]), Qt::MatchExactly);
    if (database.size() != 1) {
        std::fprintf(stderr, "tabellor_screenshot: database %s not listed\n", argv[5]);
        return 1;
    }
    form.lstDatabases->scrollToItem(database[0]);
    QTest::mouseClick(form.lstDatabases->viewport(), Qt::LeftButton, {},
                      form.lstDatabases->visualItemRect(database[0]).center());
    QTest::qWait(300);

    int importCode =
        QProcess::execute(QStringLiteral("import"), {"-window", "root", QString::fromLocal8Bit(argv[6])});
    if (importCode != 0) {
        std::fprintf(stderr, "tabellor_screenshot: import failed (exit %d)\n", importCode);
        return 1;
    }
    std::printf("%s\n", argv[6]);
    return 0;
}
