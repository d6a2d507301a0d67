#pragma once
// Tabellor's window: connect to a server, list its databases and one database's tables, back up
// some or all of those tables into a file, restore a database from a file, create a database.

#include "dump/ManagerDump.h"
#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyQuery.h"
#include "tabellor/OperatorDialogs.h"

#include <QWidget>
#include <memory>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kesto::tabellor {

class TRadioGroup;

// The one filter of both file dialogs.
inline const QString kDumpFileFilter = QStringLiteral("数据描述文件 (*.sql)");

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm1(std::unique_ptr<TOperatorDialogs> dialogs, QWidget* parent = nullptr);

    TMyConnection& MyConnection1() { return MyConnection1_; }
    manager::TMyDump& MyDump1() { return MyDump1_; }

    // Event handlers. The controls call them through a guard that hands whatever they raise to
    // the application's error display, as every click of the window does.
    void btnConnectionClick();
    void lstDatabasesClick();
    void rgOptionClick();
    void btn1Click();
    void btnRecoverClick();
    void btn2Click();

    QGroupBox* grpConnection;
    QLineEdit* edtServer;
    QLineEdit* edtPort;
    QLineEdit* edtUserName;
    QLineEdit* edtPwd;
    QPushButton* btnConnection;
    QGroupBox* grpDatabases;
    QListWidget* lstDatabases;
    QPushButton* btn2;
    QPushButton* btnRecover;
    QGroupBox* grpTables;
    QListWidget* lstTables;
    TRadioGroup* rgOption;
    QPushButton* btn1;

  private:
    void CreateControls();
    void ConnectHandlers();
    void ConnectToServer();
    // An open connection the server has dropped (restart, idle timeout) is opened again.
    void ReviveConnection();
    void DatabaseBecameCurrent();
    void ShowMessage(const QString& text);

    std::unique_ptr<TOperatorDialogs> dialogs_;
    TMyConnection MyConnection1_;
    manager::TMyDump MyDump1_;
    TMyQuery myqry1_{&MyConnection1_};
};

} // namespace kesto::tabellor
