// Creating a database: the name box, the exact comparison with the list, errors ignored and the
// list refreshed.

#include "tests/support/TestServer.h"
#include "tests/tabellor/FormFixture.h"

#include <QListWidget>
#include <QPushButton>
#include <algorithm>

namespace kesto::tabellor::test {
namespace {

using kesto::test::TestServer;

const QString kExists = QStringLiteral("数据库已经存在");

bool Lists(const TForm1& form, const std::string& name) {
    return !form.lstDatabases->findItems(QString::fromStdString(name), Qt::MatchExactly).isEmpty();
}

bool ServerHas(const std::string& name) {
    return TestServer::Get().Client("SHOW DATABASES LIKE '" + name + "';") == name + "\n";
}

class TabellorCreateDatabase : public TabellorForm {
  protected:
    // A connected window, and a database made behind its back: it shows up only when the window
    // lists the databases again.
    TForm1& ConnectedForm() {
        TForm1& form = MakeForm();
        Connect(form);
        unlisted_ = TestServer::Get().FreshDatabase(ExtraDatabase("unlisted"));
        return form;
    }
    const std::string& Unlisted() const { return unlisted_; }

  private:
    std::string unlisted_;
};

TEST_F(TabellorCreateDatabase, NewNameIsCreatedAndTheListRefreshed) {
    TForm1& form = ConnectedForm();
    std::string name = ExtraDatabase("new");
    dialogs_.inputAnswers.push_back(QString::fromStdString(name));
    form.btn2->click();
    EXPECT_EQ(dialogs_.inputBoxes, std::vector<QString>{"请填入数据库名称|数库库名称|"});
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(errors_.empty());
    EXPECT_TRUE(ServerHas(name));
    EXPECT_TRUE(Lists(form, name));
    EXPECT_TRUE(Lists(form, Unlisted()));
}

struct NameCase {
    const char* label;
    std::string (*typed)(const std::string& existing);
    bool exists;
    std::string (*created)(const std::string& existing); // nullptr: nothing new on the server
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.label;
}

std::string Upper(const std::string& text) {
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return upper;
}

class TabellorNewName : public TabellorCreateDatabase, public ::testing::WithParamInterface<NameCase> {};

TEST_P(TabellorNewName, MatchesExactlyAfterTrim) {
    TForm1& form = ConnectedForm();
    const NameCase& c = GetParam();
    dialogs_.inputAnswers.push_back(QString::fromStdString(c.typed(database_)));
    if (c.created) extraDatabases_.push_back(c.created(database_));
    form.btn2->click();
    EXPECT_TRUE(errors_.empty());
    if (c.exists) {
        EXPECT_EQ(dialogs_.messages, std::vector<QString>{kExists});
        EXPECT_FALSE(Lists(form, Unlisted())); // stopped before listing again
    } else {
        EXPECT_TRUE(dialogs_.messages.empty());
        EXPECT_TRUE(Lists(form, Unlisted()));
    }
    if (c.created) {
        EXPECT_TRUE(ServerHas(c.created(database_)));
        EXPECT_TRUE(Lists(form, c.created(database_)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tab, TabellorNewName,
    ::testing::Values(
        NameCase{"Exact", [](const std::string& n) { return n; }, true, nullptr},
        NameCase{"BlanksAround", [](const std::string& n) { return "  " + n + "\t"; }, true, nullptr},
        NameCase{"OtherCase", [](const std::string& n) { return Upper(n); }, false,
                 [](const std::string& n) { return Upper(n); }},
        // Sent as typed: "create database a b" is refused, and that is ignored.
        NameCase{"BlankInside", [](const std::string& n) { return n.substr(0, 3) + " " + n.substr(3); },
                 false, nullptr}),
    [](const auto& testParam) { return std::string(testParam.param.label); });

TEST_F(TabellorCreateDatabase, CancelledBoxSendsNoNameIgnoresTheErrorAndRefreshesTheList) {
    TForm1& form = ConnectedForm();
    form.btn2->click(); // no answer queued: the box is cancelled
    EXPECT_EQ(dialogs_.inputBoxes.size(), 1u);
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(errors_.empty());
    EXPECT_TRUE(Lists(form, Unlisted()));
}

// The statement runs on the connection as it is, before the boxes are read: not yet set up, it
// cannot connect; the failure goes unnoticed and the connect that follows lists the databases.
TEST_F(TabellorCreateDatabase, BeforeConnectingTheStatementFailsUnnoticedAndTheConnectFollows) {
    TForm1& form = MakeForm();
    TypeTestServer(form);
    std::string name = ExtraDatabase("early");
    dialogs_.inputAnswers.push_back(QString::fromStdString(name));
    form.btn2->click();
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(errors_.empty());
    EXPECT_TRUE(form.MyConnection1().Connected());
    EXPECT_TRUE(Lists(form, database_));
    EXPECT_FALSE(ServerHas(name));
}

} // namespace
} // namespace kesto::tabellor::test
