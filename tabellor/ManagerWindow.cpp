#include "tabellor/ManagerWindow.h"

#include "desktop/ChineseDesktop.h"
#include "dump/ConsistentSnapshot.h"
#include "platform/ExceptionHandler.h"
#include "platform/PendingFile.h"
#include "script/SQLInfo.h"
#include "tabellor/PasswordEdit.h"
#include "tabellor/RadioGroup.h"
#include "tabellor/StrToInt.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <stdexcept>
#include <string>
#include <vector>

namespace kesto::tabellor {
namespace {

enum TableChoice { kSomeTables = 0, kAllTables = 1 };

template <typename Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, const QString& text, int top) {
    return Place(new QLineEdit(text, parent), name, 24, top, 177, 21);
}

// Leading and trailing blanks and control characters go; blanks inside a name stay.
std::string Trimmed(const QString& text) {
    return std::string(TrimControls(text.toStdString()));
}

void FillList(QListWidget* list, const std::vector<std::string>& names) {
    list->clear();
    for (const std::string& name : names)
        list->addItem(QString::fromStdString(name));
}

void SelectEveryItem(QListWidget* list, bool selected) {
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setSelected(selected);
}

// A click handler of the window: what it raises goes to the application's error display, and
// the window carries on.
template <typename Handler> auto Guarded(TForm1* form, Handler handler) {
    return [form, handler] {
        try {
            (form->*handler)();
        } catch (const std::exception& error) {
            HandleException(error);
        } catch (...) {
            HandleException(std::runtime_error("Unknown error"));
        }
    };
}

std::string FileSystemName(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

} // namespace

TForm1::TForm1(std::unique_ptr<TOperatorDialogs> dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(std::move(dialogs)) {
    CreateControls();
    ConnectHandlers();
    MyDump1_.SetConnection(&MyConnection1_);
}

void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tabellor"));
    setFont(WindowFont());
    move(233, 238);
    resize(691, 283);
    // Group captions sit on the frame line, not above the frame: the radio group is 33 pixels
    // high, and a caption above its frame would leave no room for the buttons.
    setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: 8px; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }"));

    grpConnection = Place(new QGroupBox(QStringLiteral("连接属性"), this), "grpConnection", 8, 8, 233, 233);
    // A loopback address, not "localhost": the connection always goes over TCP/IP, and the
    // address cannot resolve to an IPv6 loopback the server does not listen on.
    edtServer = NewEdit(grpConnection, "edtServer", QStringLiteral("127.0.0.1"), 40);
    edtPort = NewEdit(grpConnection, "edtPort", QStringLiteral("3306"), 80);
    edtUserName = NewEdit(grpConnection, "edtUserName", QStringLiteral("root"), 112);
    edtPwd = NewEdit(grpConnection, "edtPwd", QStringLiteral("8254"), 144);
    HideTextBehindAsterisks(edtPwd);
    btnConnection =
        Place(new QPushButton(QStringLiteral("连接"), grpConnection), "btnConnection", 64, 184, 89, 25);

    grpDatabases = Place(new QGroupBox(QStringLiteral("数据库操作"), this), "grpDatabases", 248, 8, 217, 233);
    lstDatabases = Place(new QListWidget(grpDatabases), "lstDatabases", 8, 16, 201, 169);
    lstDatabases->setSelectionMode(QAbstractItemView::SingleSelection);
    btn2 = Place(new QPushButton(QStringLiteral("创建数据库"), grpDatabases), "btn2", 10, 201, 95, 25);
    btnRecover = Place(new QPushButton(QStringLiteral("恢复"), grpDatabases), "btnRecover", 113, 201, 96, 25);

    grpTables = Place(new QGroupBox(QStringLiteral("数据表操作"), this), "grpTables", 480, 8, 193, 233);
    lstTables = Place(new QListWidget(grpTables), "lstTables", 8, 24, 169, 137);
    lstTables->setSelectionMode(QAbstractItemView::MultiSelection);
    rgOption = Place(new TRadioGroup(QStringLiteral("选择"),
                                     {QStringLiteral("部分表"), QStringLiteral("全部表")}, 2, grpTables),
                     "rgOption", 16, 160, 161, 33);
    rgOption->SetItemIndex(kAllTables);
    btn1 = Place(new QPushButton(QStringLiteral("备份"), grpTables), "btn1", 40, 200, 121, 25);
}

void TForm1::ConnectHandlers() {
    connect(btnConnection, &QPushButton::clicked, this, Guarded(this, &TForm1::btnConnectionClick));
    connect(lstDatabases, &QListWidget::itemClicked, this, Guarded(this, &TForm1::lstDatabasesClick));
    // Moving through the list with the keyboard lists the tables as a click does; a mouse press
    // changes the current item too, and its click lists them.
    connect(lstDatabases, &QListWidget::currentItemChanged, this,
            Guarded(this, &TForm1::DatabaseBecameCurrent));
    connect(rgOption, &TRadioGroup::Changed, this, Guarded(this, &TForm1::rgOptionClick));
    connect(btn1, &QPushButton::clicked, this, Guarded(this, &TForm1::btn1Click));
    connect(btnRecover, &QPushButton::clicked, this, Guarded(this, &TForm1::btnRecoverClick));
    connect(btn2, &QPushButton::clicked, this, Guarded(this, &TForm1::btn2Click));
}

void TForm1::ShowMessage(const QString& text) {
    dialogs_->ShowMessage(this, text);
}

void TForm1::btnConnectionClick() {
    try {
        ConnectToServer();
    } catch (...) {
        // Whatever went wrong, from a port that is no number to a refused login, the operator
        // is to look at the four boxes again.
        ShowMessage(QStringLiteral("连接出错，请检查网络或填写是否正确！"));
    }
}

void TForm1::ConnectToServer() {
    MyConnection1_.SetServer(Trimmed(edtServer->text()));
    MyConnection1_.SetPort(StrToInt(edtPort->text().toStdString()));
    MyConnection1_.SetPassword(Trimmed(edtPwd->text()));
    MyConnection1_.SetUsername(Trimmed(edtUserName->text()));
    MyConnection1_.EnsureAlive();
    if (MyConnection1_.Connected()) FillList(lstDatabases, MyConnection1_.GetDatabaseNames());
}

void TForm1::ReviveConnection() {
    if (MyConnection1_.Connected()) MyConnection1_.EnsureAlive();
}

void TForm1::DatabaseBecameCurrent() {
    if (QApplication::mouseButtons() != Qt::NoButton) return;
    lstDatabasesClick();
}

void TForm1::lstDatabasesClick() {
    QListWidgetItem* clicked = lstDatabases->currentItem();
    if (!clicked) return;
    ReviveConnection();
    MyConnection1_.SetDatabase(clicked->text().toStdString());
    FillList(lstTables, MyConnection1_.GetTableNames());
    // A fresh list is wholly selected, whatever the radio group shows.
    SelectEveryItem(lstTables, true);
}

void TForm1::rgOptionClick() {
    SelectEveryItem(lstTables, rgOption->ItemIndex() == kAllTables);
}

void TForm1::btn1Click() {
    // Every name behind a comma: the leading empty entry is dropped when the list is parsed.
    std::string tableNames;
    int selectedCount = 0;
    for (int row = 0; row < lstTables->count(); ++row) {
        if (!lstTables->item(row)->isSelected()) continue;
        tableNames += "," + lstTables->item(row)->text().toStdString();
        ++selectedCount;
    }
    MyDump1_.SetConnection(&MyConnection1_);
    MyDump1_.SetTableNames(tableNames);
    if (selectedCount == 0) {
        ShowMessage(QStringLiteral("请选择数据表"));
        return;
    }
    const QString fileName = dialogs_->SaveFileName(this, kDumpFileFilter);
    if (fileName.isEmpty()) return;
    ShowMessage(QStringLiteral("单击OK备份，请不要关闭程序，以免弄坏数据！"));
    {
        // One moment for all tables, and no file under the chosen name unless the dump is whole.
        TPendingFile file(FileSystemName(fileName));
        MyConnection1_.EnsureAlive();
        TConsistentSnapshot snapshot(MyConnection1_);
        MyDump1_.DumpToStream(file.Stream());
        file.Commit();
    }
    ShowMessage(QStringLiteral("备份完成！"));
}

void TForm1::btnRecoverClick() {
    if (!lstDatabases->selectedItems().isEmpty()) ReviveConnection();
    int selectedCount = 0;
    for (QListWidgetItem* item : lstDatabases->selectedItems()) {
        MyConnection1_.SetDatabase(item->text().toStdString());
        ++selectedCount;
    }
    if (selectedCount == 0) {
        ShowMessage(QStringLiteral("请选择要备份的数据库"));
        return;
    }
    const QString fileName = dialogs_->OpenFileName(this, kDumpFileFilter);
    if (fileName.isEmpty()) return;
    ShowMessage(QStringLiteral("单击OK恢复，请不要关闭程序，以免弄坏数据！"));
    // A failing statement is shown by the restore itself, which goes on with the next one; an
    // error that ends the restore leaves this handler and the window stays open.
    MyDump1_.RestoreFromDumpFile(FileSystemName(fileName));
    if (MyDump1_.RestoreFailures() > 0)
        ShowMessage(QStringLiteral("恢复完成，%1 条语句失败").arg(MyDump1_.RestoreFailures()));
    else
        ShowMessage(QStringLiteral("恢复OK，关闭程序了"));
    dialogs_->CloseProgram(this);
}

void TForm1::btn2Click() {
    myqry1_.Close();
    myqry1_.SQL.clear();
    const QString name =
        dialogs_->InputBox(this, QStringLiteral("请填入数据库名称"), QStringLiteral("数库库名称"), QString());
    const std::string trimmedName = Trimmed(name);
    for (int row = 0; row < lstDatabases->count(); ++row) {
        if (Trimmed(lstDatabases->item(row)->text()) == trimmedName) {
            ShowMessage(QStringLiteral("数据库已经存在"));
            return;
        }
    }
    try {
        ReviveConnection();
        myqry1_.SQL = "create database " + name.toStdString();
        myqry1_.Execute();
    } catch (...) {
        // Nothing to tell: the refreshed list shows whether the database is there.
    }
    btnConnectionClick();
}

} // namespace kesto::tabellor
