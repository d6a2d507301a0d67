// Backing up the selected tables into a file the stock client restores to the same content.

#include "tabellor/RadioGroup.h"
#include "tests/support/TestServer.h"
#include "tests/tabellor/FormFixture.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

namespace kesto::tabellor::test {
namespace {

namespace fs = std::filesystem;
using kesto::test::ReadFileBytes;
using kesto::test::ScratchPath;
using kesto::test::TestServer;
using kesto::test::WriteFileBytes;

// The messages the form shows before and after a backup and when no table is chosen, compared as
// exact strings with what the fixture's dialog recorder collected.
const QString kBackUpWarning = QStringLiteral("单击OK备份，请不要关闭程序，以免弄坏数据！");
const QString kBackedUp = QStringLiteral("备份完成！");
const QString kSelectTables = QStringLiteral("请选择数据表");

// Structure and rows of the tables, as the stock client shows them.
std::string Content(const std::string& database, const std::vector<std::string>& tables) {
    std::string sql;
    for (const std::string& table : tables)
        sql += "SHOW CREATE TABLE `" + table + "`; SELECT * FROM `" + table + "` ORDER BY 1;";
    return TestServer::Get().Client(sql, database);
}

std::vector<std::string> TablesOf(const std::string& database) {
    std::vector<std::string> tables;
    std::string out = TestServer::Get().Client("SHOW TABLES;", database);
    // Takes one table per line of the client's skip-column-names output; only lines ending in a
    // newline are taken.
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        tables.push_back(out.substr(start, end - start));
    return tables;
}

// Each test drives the form's backup button against sample tables and checks the dialogs, messages
// and errors the fixture recorded.
class TabellorBackup : public TabellorForm {
  protected:
    TForm1& ConnectedFormShowingTables() {
        TForm1& form = MakeForm();
        // The sample tables exist before the form connects and opens the database, so the form's
        // list can show them; tables_ keeps their names for the checks.
        tables_ = CreateSampleTables();
        Connect(form);
        ClickDatabase(form, database_);
        return form;
    }
    // The stock client restores the file into a fresh database that then holds exactly the tables.
    void ExpectStockClientRestores(const std::string& file, const std::vector<std::string>& tables) {
        // The copy starts empty, and Client throws when the restore fails, which fails the test.
        std::string copy = TestServer::Get().FreshDatabase(ExtraDatabase("copy"));
        TestServer::Get().Client(ReadFileBytes(file), copy);
        // Both the table names and then the structure and rows must match the source database.
        EXPECT_EQ(TablesOf(copy), tables);
        EXPECT_EQ(Content(copy, tables), Content(database_, tables));
    }

    std::vector<std::string> tables_;
};

TEST_F(TabellorBackup, AllTablesIntoAFileTheStockClientRestores) {
    TForm1& form = ConnectedFormShowingTables();
    std::string file = ScratchPath("all.sql");
    // The queued answer is what the save dialog returns.
    dialogs_.fileAnswers.push_back(QString::fromStdString(file));
    form.btn1->click();
    EXPECT_EQ(dialogs_.fileDialogs, std::vector<QString>{"save 数据描述文件 (*.sql)"});
    EXPECT_EQ(dialogs_.messages, (std::vector<QString>{kBackUpWarning, kBackedUp}));
    EXPECT_TRUE(errors_.empty());
    // With the all-tables option, the dump gets every table in the order CreateSampleTables
    // returned them.
    EXPECT_EQ(form.MyDump1().TableList(), tables_);
    ExpectStockClientRestores(file, tables_);
}

TEST_F(TabellorBackup, SomeTablesIntoAFileTheStockClientRestores) {
    TForm1& form = ConnectedFormShowingTables();
    // Button 0 of the option group switches to chosen tables; items 2 and 1 are then selected in
    // that order.
    form.rgOption->Button(0)->click();
    form.lstTables->item(2)->setSelected(true);
    form.lstTables->item(1)->setSelected(true);
    std::string file = ScratchPath("some.sql");
    dialogs_.fileAnswers.push_back(QString::fromStdString(file));
    form.btn1->click();
    EXPECT_EQ(dialogs_.messages, (std::vector<QString>{kBackUpWarning, kBackedUp}));
    // List order, whatever the order of selecting.
    EXPECT_EQ(form.MyDump1().TableList(), (std::vector<std::string>{"order lines", "products"}));
    ExpectStockClientRestores(file, {"order lines", "products"});
}

TEST_F(TabellorBackup, ReplacesAnExistingFileAndKeepsANameWithoutSuffix) {
    TForm1& form = ConnectedFormShowingTables();
    std::string file = ScratchPath("backup-without-suffix");
    // An existing file of 100000 x bytes must be replaced, not appended to: no xxx may remain
    // afterwards, and no .sql suffix is added to the chosen name.
    WriteFileBytes(file, std::string(100000, 'x'));
    dialogs_.fileAnswers.push_back(QString::fromStdString(file));
    form.btn1->click();
    EXPECT_EQ(dialogs_.messages, (std::vector<QString>{kBackUpWarning, kBackedUp}));
    EXPECT_FALSE(fs::exists(file + ".sql"));
    EXPECT_EQ(ReadFileBytes(file).find("xxx"), std::string::npos);
    ExpectStockClientRestores(file, tables_);
}

TEST_F(TabellorBackup, WithNoTableSelectedAsksForTablesAndShowsNoDialog) {
    TForm1& form = ConnectedFormShowingTables();
    // The chosen-tables option is set with nothing selected.
    form.rgOption->Button(0)->click();
    form.btn1->click();
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{kSelectTables});
    EXPECT_TRUE(dialogs_.fileDialogs.empty());
    EXPECT_TRUE(form.MyDump1().TableList().empty()); // the empty list is set all the same
}

TEST_F(TabellorBackup, BeforeConnectingAsksForTables) {
    // Clicked with no connection, and so with no table list.
    TForm1& form = MakeForm();
    form.btn1->click();
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{kSelectTables});
    EXPECT_TRUE(dialogs_.fileDialogs.empty());
    EXPECT_FALSE(form.MyConnection1().Connected());
}

TEST_F(TabellorBackup, CancelledSaveDialogWritesNothing) {
    TForm1& form = ConnectedFormShowingTables();
    form.btn1->click(); // no answer queued: the dialog is cancelled
    // The dialog opened once and returned nothing, so neither message appears.
    EXPECT_EQ(dialogs_.fileDialogs.size(), 1u);
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(errors_.empty());
}

TEST_F(TabellorBackup, DumpErrorGoesToTheErrorDisplayWithoutTheFinishedMessage) {
    TForm1& form = ConnectedFormShowingTables();
    // ScratchPath creates only its base folder, so the folder named here does not exist and
    // opening the file fails.
    std::string file = ScratchPath("no-such-folder") + "/backup.sql";
    dialogs_.fileAnswers.push_back(QString::fromStdString(file));
    form.btn1->click();
    // The warning came first; the finished message must not follow it.
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{kBackUpWarning});
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("backup.sql"), std::string::npos) << errors_[0];
}

TEST_F(TabellorBackup, TableDroppedAfterListingGoesToTheErrorDisplay) {
    TForm1& form = ConnectedFormShowingTables();
    // The table is dropped after the form listed it, so the dump fails on that table and the error
    // names it.
    TestServer::Get().Client("DROP TABLE products;", database_);
    dialogs_.fileAnswers.push_back(QString::fromStdString(ScratchPath("dropped.sql")));
    form.btn1->click();
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{kBackUpWarning});
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("products"), std::string::npos) << errors_[0];
}

// A dump that fails half way leaves the chosen file as it was and nothing beside it.
TEST_F(TabellorBackup, FailedDumpLeavesTheChosenFileAsItWas) {
    TForm1& form = ConnectedFormShowingTables();
    const std::string folder = ScratchPath("chosen");
    fs::create_directories(folder);
    const std::string file = folder + "/backup.sql";
    WriteFileBytes(file, "last week's backup");
    TestServer::Get().Client("DROP TABLE `" + tables_.back() + "`;", database_); // listed, then gone
    dialogs_.fileAnswers.push_back(QString::fromStdString(file));
    form.btn1->click();
    // "doesn't exist" is the server's wording for the missing table.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("doesn't exist"), std::string::npos) << errors_[0];
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{kBackUpWarning});
    // The old content is untouched and the folder holds only that file, so no partial or temporary
    // file was left beside it.
    EXPECT_EQ(ReadFileBytes(file), "last week's backup");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

} // namespace
} // namespace kesto::tabellor::test
