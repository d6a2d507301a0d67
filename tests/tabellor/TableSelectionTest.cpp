// Choosing a database lists its tables, all selected; the radio group clears or fills the
// selection.

#include "tabellor/RadioGroup.h"
#include "tests/support/TestServer.h"
#include "tests/tabellor/FormFixture.h"

#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <sstream>

namespace kesto::tabellor::test {
namespace {

using kesto::test::TestServer;

TEST_F(TabellorForm, ClickOnADatabaseListsItsTablesAndViewsAllSelected) {
    TForm1& form = MakeForm();
    CreateSampleTables();
    TestServer::Get().Client("CREATE VIEW cheap AS SELECT * FROM products WHERE price < 1;", database_);
    Connect(form);
    ClickDatabase(form, database_);
    const std::vector<std::string> expected{"cheap", "customers", "order lines", "products"};
    EXPECT_EQ(Items(form.lstTables), expected);
    EXPECT_EQ(SelectedItems(form.lstTables), expected);
    EXPECT_EQ(form.MyConnection1().Database(), database_);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(TabellorForm, ClickSelectsEveryTableEvenWhenSomeTablesIsChosen) {
    TForm1& form = MakeForm();
    std::vector<std::string> tables = CreateSampleTables();
    Connect(form);
    form.rgOption->Button(0)->click();
    ASSERT_EQ(form.rgOption->ItemIndex(), 0);
    ClickDatabase(form, database_);
    EXPECT_EQ(SelectedItems(form.lstTables), tables);
    EXPECT_EQ(form.rgOption->ItemIndex(), 0);
}

TEST_F(TabellorForm, ClickOnAnotherDatabaseReplacesTheTableList) {
    TForm1& form = MakeForm();
    CreateSampleTables();
    std::string other = ExtraDatabase("other");
    TestServer::Get().FreshDatabase(other);
    TestServer::Get().Client("CREATE TABLE lonely (id INT);", other);
    Connect(form);
    ClickDatabase(form, database_);
    ClickDatabase(form, other);
    EXPECT_EQ(Items(form.lstTables), std::vector<std::string>{"lonely"});
    EXPECT_EQ(form.MyConnection1().Database(), other);
}

TEST_F(TabellorForm, RadioGroupClearsOrFillsTheSelection) {
    TForm1& form = MakeForm();
    std::vector<std::string> tables = CreateSampleTables();
    Connect(form);
    ClickDatabase(form, database_);
    form.rgOption->Button(0)->click();
    EXPECT_EQ(SelectedItems(form.lstTables), std::vector<std::string>{});
    form.lstTables->item(1)->setSelected(true);
    form.rgOption->Button(1)->click();
    EXPECT_EQ(SelectedItems(form.lstTables), tables);
}

TEST_F(TabellorForm, ListingTablesOfAVanishedDatabaseGoesToTheErrorDisplay) {
    TForm1& form = MakeForm();
    std::string doomed = ExtraDatabase("doomed");
    TestServer::Get().FreshDatabase(doomed);
    Connect(form);
    TestServer::Get().Client("DROP DATABASE `" + doomed + "`;");
    ClickDatabase(form, doomed);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(doomed), std::string::npos) << errors_[0];
    EXPECT_TRUE(dialogs_.messages.empty());
}

// Up and Down in the database list list the tables of the database they move to, as a click
// does, so that a backup never dumps the tables of a database that is no longer highlighted.
TEST_F(TabellorForm, KeyboardMovesListTheTablesOfTheCurrentDatabase) {
    TForm1& form = MakeForm();
    CreateSampleTables();
    Connect(form);
    ClickDatabase(form, database_);
    const int row = form.lstDatabases->currentRow();
    QTest::keyClick(form.lstDatabases, row + 1 < form.lstDatabases->count() ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_NE(form.lstDatabases->currentRow(), row);
    const std::string current = form.lstDatabases->currentItem()->text().toStdString();
    std::vector<std::string> tables;
    std::istringstream out(kesto::test::TestServer::Get().Client("SHOW TABLES;", current));
    for (std::string line; std::getline(out, line);)
        tables.push_back(line);
    EXPECT_EQ(Items(form.lstTables), tables) << current;
    EXPECT_EQ(SelectedItems(form.lstTables), tables) << "a fresh list is wholly selected";
    EXPECT_EQ(form.MyConnection1().Database(), current);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

} // namespace
} // namespace kesto::tabellor::test
