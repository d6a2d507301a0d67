// Restoring the selected database from a file: failing statements are shown one by one and the
// restore goes on; a finished restore ends the program.

#include "tests/support/TestServer.h"
#include "tests/tabellor/FormFixture.h"

#include <QListWidget>
#include <QPushButton>

namespace kesto::tabellor::test {
namespace {

using kesto::test::ScratchPath;
using kesto::test::TestServer;
using kesto::test::WriteFileBytes;

// Shown only once a file has been chosen: a cancelled open dialog produces no message, and the
// missing-file case still shows it before the open error.
const QString kRestoreWarning = QStringLiteral("单击OK恢复，请不要关闭程序，以免弄坏数据！");
const QString kRestored = QStringLiteral("恢复OK，关闭程序了");
// The only message when no database is selected; in that case no file dialog opens and the program
// stays open.
const QString kSelectDatabase = QStringLiteral("请选择要备份的数据库");

// A dump as the manager writes it, with one statement the server refuses in the middle.
const std::string kDumpWithOneBadStatement = "-- hand-written\r\n"
                                             "DROP TABLE IF EXISTS parts;\r\n"
                                             "CREATE TABLE parts (id INT PRIMARY KEY, name VARCHAR(20));\r\n"
                                             "INSERT INTO parts VALUES (1,'螺丝'),(2,'螺母');\r\n"
                                             "INSERT INTO no_such_table VALUES (1);\r\n"
                                             "INSERT INTO parts VALUES (3,'垫圈');\r\n";

// Fixture adding the two steps most restore tests share: a connected form with the test database
// clicked, and a dump written to a scratch file.
class TabellorRestore : public TabellorForm {
  protected:
    // Connect must come before ClickDatabase, because connecting is what fills the database list
    // that database_ is clicked in.
    TForm1& ConnectedFormWithDatabaseChosen() {
        TForm1& form = MakeForm();
        Connect(form);
        ClickDatabase(form, database_);
        return form;
    }
    // Returns the file's path so that a test can queue it as the open dialog's answer.
    std::string DumpFile(const std::string& text) {
        std::string file = ScratchPath("restore.sql");
        WriteFileBytes(file, text);
        return file;
    }
};

// The fourth statement names a table that does not exist; it is the single reported error and the
// single counted failure, while the fifth statement still runs, so parts ends with rows 1 to 3.
TEST_F(TabellorRestore, ShowsTheOneFailingStatementAppliesTheRestCountsItAndEndsTheProgram) {
    TForm1& form = ConnectedFormWithDatabaseChosen();
    dialogs_.fileAnswers.push_back(QString::fromStdString(DumpFile(kDumpWithOneBadStatement)));
    form.btnRecover->click();
    // Exactly one dialog is asked for, and it is an open dialog with the .sql filter.
    EXPECT_EQ(dialogs_.fileDialogs, std::vector<QString>{"open 数据描述文件 (*.sql)"});
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("no_such_table"), std::string::npos) << errors_[0];
    EXPECT_EQ(form.MyDump1().RestoreFailures(), 1);
    // Rows 1 and 2 come from before the failing statement and row 3 from after it, so the restore
    // went on past the failure.
    EXPECT_EQ(TestServer::Get().Client("SELECT id, name FROM parts ORDER BY id;", database_),
              "1\t螺丝\n2\t螺母\n3\t垫圈\n");
    // Not "restore OK": the operator learns how many statements failed.
    EXPECT_EQ(dialogs_.messages,
              (std::vector<QString>{kRestoreWarning, QStringLiteral("恢复完成，1 条语句失败")}));
    // The close is counted rather than carried out, which lets the test go on checking.
    EXPECT_EQ(dialogs_.programCloses, 1);
}

// The second click makes target the selected database, so the dump's table must land there and
// database_ must stay empty.
TEST_F(TabellorRestore, RunsInTheSelectedDatabase) {
    TForm1& form = MakeForm();
    std::string target = TestServer::Get().FreshDatabase(ExtraDatabase("target"));
    Connect(form);
    ClickDatabase(form, database_);
    ClickDatabase(form, target);
    dialogs_.fileAnswers.push_back(QString::fromStdString(DumpFile("CREATE TABLE here (id INT);\r\n")));
    form.btnRecover->click();
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(TestServer::Get().Client("SHOW TABLES;", target), "here\n");
    EXPECT_EQ(TestServer::Get().Client("SHOW TABLES;", database_), "");
}

// The error must name the file. The warning has already been shown, so it comes before the file is
// opened, and the window stays open.
TEST_F(TabellorRestore, FileThatCannotBeOpenedIsShownAndTheWindowStaysOpen) {
    TForm1& form = ConnectedFormWithDatabaseChosen();
    std::string missing = ScratchPath("missing") + "/nothing.sql";
    dialogs_.fileAnswers.push_back(QString::fromStdString(missing));
    form.btnRecover->click();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("nothing.sql"), std::string::npos) << errors_[0];
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{kRestoreWarning});
    EXPECT_EQ(dialogs_.programCloses, 0);
}

// Neither round clicks a database, so the button stops at the message whether or not the form is
// connected.
TEST_F(TabellorRestore, WithNoDatabaseSelectedAsksForOne) {
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        // Reset the recorded dialogs so that each round checks only its own click.
        dialogs_ = {};
        TForm1& form = MakeForm();
        if (connected) Connect(form);
        form.btnRecover->click();
        EXPECT_EQ(dialogs_.messages, std::vector<QString>{kSelectDatabase});
        EXPECT_TRUE(dialogs_.fileDialogs.empty());
        EXPECT_EQ(dialogs_.programCloses, 0);
    }
}

// With no queued answer the open dialog counts as cancelled. Even so, the click has already moved
// the connection back to the selected database.
TEST_F(TabellorRestore, CancelledOpenDialogOnlySetsTheCurrentDatabase) {
    TForm1& form = MakeForm();
    std::string other = TestServer::Get().FreshDatabase(ExtraDatabase("other"));
    Connect(form);
    ClickDatabase(form, other);
    // The selection stays on the other database while the connection moves elsewhere.
    form.MyConnection1().SetDatabase(database_);
    form.btnRecover->click();
    EXPECT_EQ(form.MyConnection1().Database(), other);
    EXPECT_EQ(dialogs_.fileDialogs.size(), 1u);
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(dialogs_.programCloses, 0);
}

// What the window backs up, the window restores: into another database, to the same content.
TEST_F(TabellorRestore, BackupOfTheWindowRestoresThroughTheWindow) {
    TForm1& form = MakeForm();
    std::vector<std::string> tables = CreateSampleTables();
    std::string copy = TestServer::Get().FreshDatabase(ExtraDatabase("copy"));
    Connect(form);
    ClickDatabase(form, database_);
    std::string file = ScratchPath("round-trip.sql");
    dialogs_.fileAnswers.push_back(QString::fromStdString(file));
    // btn1 backs up database_ to the file through the same queued dialog answer that the restore
    // then reads.
    form.btn1->click();
    // Switching to copy before the restore sends the dump into copy rather than back into
    // database_.
    ClickDatabase(form, copy);
    dialogs_.fileAnswers.push_back(QString::fromStdString(file));
    form.btnRecover->click();
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(dialogs_.programCloses, 1);
    std::string sql;
    // One script per database checks each table's definition and its rows ordered by the first
    // column, so equal output means equal content.
    for (const std::string& table : tables)
        sql += "SHOW CREATE TABLE `" + table + "`; SELECT * FROM `" + table + "` ORDER BY 1;";
    EXPECT_EQ(TestServer::Get().Client(sql, copy), TestServer::Get().Client(sql, database_));
}

} // namespace
} // namespace kesto::tabellor::test
