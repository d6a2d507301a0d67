// Choosing a database lists its tables, all selected; the radio group clears or fills the
// selection.

#include "tabellor/RadioGroup.h"
#include "tests/support/TestServer.h"
#include "tests/tabellor/FormFixture.h"

#include <QListWidget>
#include <QRadioButton>
#include <QTest>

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
    // Two databases of this test's own that sort next to each other: a neighbour belonging to a
    // test running beside this one could vanish under the key press.
    const std::string first = ExtraDatabase("keys1");
    const std::string second = ExtraDatabase("keys2");
    TestServer::Get().FreshDatabase(first);
    TestServer::Get().FreshDatabase(second);
    TestServer::Get().Client("CREATE TABLE upper_one (id INT);", first);
    TestServer::Get().Client("CREATE TABLE lower_one (id INT); CREATE TABLE lower_two (id INT);", second);
    Connect(form);
    ClickDatabase(form, first);
    const int row = form.lstDatabases->currentRow();
    QTest::keyClick(form.lstDatabases, Qt::Key_Down);
    ASSERT_EQ(form.lstDatabases->currentRow(), row + 1);
    ASSERT_EQ(form.lstDatabases->currentItem()->text().toStdString(), second);
    const std::vector<std::string> tables{"lower_one", "lower_two"};
    EXPECT_EQ(Items(form.lstTables), tables);
    EXPECT_EQ(SelectedItems(form.lstTables), tables) << "a fresh list is wholly selected";
    EXPECT_EQ(form.MyConnection1().Database(), second);

    QTest::keyClick(form.lstDatabases, Qt::Key_Up);
    EXPECT_EQ(Items(form.lstTables), std::vector<std::string>{"upper_one"});
    EXPECT_EQ(form.MyConnection1().Database(), first);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

} // namespace
} // namespace kesto::tabellor::test
