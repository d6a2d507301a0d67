// Connecting: the four boxes, the port text, the error message and the database list.

#include "tests/support/PrivateServer.h"
#include "tests/support/TestServer.h"
#include "tests/tabellor/FormFixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <set>
#include <sstream>

namespace kesto::tabellor::test {
namespace {

using kesto::test::TestServer;

// The one message expected for every failed connect, compared exactly with what the fake dialogs
// recorded.
const QString kConnectError = QStringLiteral("连接出错，请检查网络或填写是否正确！");

// Splits client output at newlines. getline stops at the end, so a trailing newline adds no empty
// entry: "a\nb\n" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Keeps the names found in keep, in their order in names, so two lists can be compared over a
// common subset.
std::vector<std::string> OnlyThose(const std::vector<std::string>& names, const std::set<std::string>& keep) {
    std::vector<std::string> kept;
    std::copy_if(names.begin(), names.end(), std::back_inserter(kept),
                 [&](const auto& n) { return keep.count(n); });
    return kept;
}

TEST_F(TabellorForm, ConnectListsTheServersDatabasesInTheServersOrder) {
    TForm1& form = MakeForm();
    Connect(form);
    std::vector<std::string> listed = Items(form.lstDatabases);
    // Both the test database and information_schema must be listed.
    EXPECT_NE(std::find(listed.begin(), listed.end(), database_), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "information_schema"), listed.end());
    // Other tests create and drop databases meanwhile: compare the names both answers hold.
    std::vector<std::string> server = Lines(TestServer::Get().Client("SHOW DATABASES;"));
    std::set<std::string> both;
    for (const std::string& name : server)
        if (std::find(listed.begin(), listed.end(), name) != listed.end()) both.insert(name);
    // For example, listed {a, x, b} and server {a, b, y} give both = {a, b}. Only the order of
    // those shared names is compared.
    EXPECT_EQ(OnlyThose(listed, both), OnlyThose(server, both));
    // errors_ stays empty when nothing reached the application's exception handler.
    EXPECT_TRUE(errors_.empty());
}

// text builds the port box content from the test server's real port; connects says whether that
// text must give a working connection.
struct PortCase {
    const char* label;
    std::string (*text)(int port);
    bool connects;
};

void PrintTo(const PortCase& c, std::ostream* out) {
    *out << c.label;
}

// Gives lowercase hex with no prefix, e.g. 3306 gives "cea". The cases add "$" or "0x" in front.
std::string Hex(int port) {
    std::ostringstream out;
    out << std::hex << port;
    return out.str();
}

class TabellorPortText : public TabellorForm, public ::testing::WithParamInterface<PortCase> {};

// Only the port box differs from the correct test-server boxes, so the outcome depends on the port
// text alone.
TEST_P(TabellorPortText, IsAnInteger) {
    TForm1& form = MakeForm();
    TypeTestServer(form);
    form.edtPort->setText(QString::fromStdString(GetParam().text(TestServer::Get().port)));
    form.btnConnection->click();
    // On success there is no message, a live connection and a filled list. On failure there is
    // exactly the one message, no connection and an empty list.
    if (GetParam().connects) {
        EXPECT_TRUE(dialogs_.messages.empty());
        EXPECT_TRUE(form.MyConnection1().Connected());
        EXPECT_GT(form.lstDatabases->count(), 0);
    } else {
        EXPECT_EQ(dialogs_.messages, std::vector<QString>{kConnectError});
        EXPECT_FALSE(form.MyConnection1().Connected());
        EXPECT_EQ(form.lstDatabases->count(), 0);
    }
    EXPECT_TRUE(errors_.empty()); // the message replaces the error: nothing reaches the error display
}

// Accepted: decimal, leading blanks, "$" hex and "0x" hex. Refused: trailing blank or letter,
// letters, empty text, and 4294967296 (2^32, beyond a 32-bit int). Port 1 is expected to have no
// server listening.
INSTANTIATE_TEST_SUITE_P(
    Connect, TabellorPortText,
    ::testing::Values(PortCase{"Decimal", [](int p) { return std::to_string(p); }, true},
                      PortCase{"LeadingBlanks", [](int p) { return "  " + std::to_string(p); }, true},
                      PortCase{"DollarHex", [](int p) { return "$" + Hex(p); }, true},
                      PortCase{"ZeroXHex", [](int p) { return "0x" + Hex(p); }, true},
                      PortCase{"TrailingBlank", [](int p) { return std::to_string(p) + " "; }, false},
                      PortCase{"TrailingLetter", [](int p) { return std::to_string(p) + "a"; }, false},
                      PortCase{"Letters", [](int) { return std::string("abc"); }, false},
                      PortCase{"Empty", [](int) { return std::string(); }, false},
                      PortCase{"BeyondInt32", [](int) { return std::string("4294967296"); }, false},
                      PortCase{"NoServerThere", [](int) { return std::string("1"); }, false}),
    [](const auto& testParam) { return std::string(testParam.param.label); });

TEST_F(TabellorForm, ConnectTrimsServerUserAndPassword) {
    TForm1& form = MakeForm();
    TypeTestServer(form);
    // Wraps each of server, user and password in a leading blank and a trailing tab; the port box
    // is left as typed.
    for (QLineEdit* edit : {form.edtServer, form.edtUserName, form.edtPwd})
        edit->setText(" " + edit->text() + "\t");
    form.btnConnection->click();
    EXPECT_TRUE(dialogs_.messages.empty());
    // The connection must hold the trimmed server and password.
    EXPECT_EQ(form.MyConnection1().Server(), TestServer::Get().host);
    EXPECT_EQ(form.MyConnection1().Password(), TestServer::Get().password);
    EXPECT_GT(form.lstDatabases->count(), 0);
}

TEST_F(TabellorForm, DefaultServerTextReachesTheLocalServer) {
    TForm1& form = MakeForm();
    TypeTestServer(form);
    form.edtServer->setText(QStringLiteral("127.0.0.1"));
    form.btnConnection->click();
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(form.MyConnection1().Connected());
}

TEST_F(TabellorForm, FailedConnectShowsTheMessageAndLeavesTheListsAsTheyWere) {
    TForm1& form = MakeForm();
    CreateSampleTables();
    Connect(form);
    ClickDatabase(form, database_);
    std::vector<std::string> databases = Items(form.lstDatabases);
    std::vector<std::string> tables = Items(form.lstTables);

    // Only the password changes; the other boxes still point at the test server.
    form.edtPwd->setText(QStringLiteral("wrong password"));
    form.btnConnection->click();

    EXPECT_EQ(dialogs_.messages, std::vector<QString>{kConnectError});
    // After the failure no connection remains, so the earlier session is not kept alongside the
    // old lists.
    EXPECT_FALSE(form.MyConnection1().Connected()); // the changed password closed it
    EXPECT_EQ(Items(form.lstDatabases), databases);
    EXPECT_EQ(Items(form.lstTables), tables);
    EXPECT_TRUE(errors_.empty());
}

// A second click re-lists the databases and picks up one made behind the window's back. The table
// list keeps its old content even though products was dropped.
TEST_F(TabellorForm, ConnectAgainRefreshesTheDatabasesButNotTheTables) {
    TForm1& form = MakeForm();
    std::vector<std::string> tables = CreateSampleTables();
    Connect(form);
    ClickDatabase(form, database_);
    // ExtraDatabase registers the name, so TearDown drops it.
    std::string added = ExtraDatabase("added");
    TestServer::Get().FreshDatabase(added);
    TestServer::Get().Client("DROP TABLE products;", database_);

    form.btnConnection->click();

    std::vector<std::string> listed = Items(form.lstDatabases);
    EXPECT_NE(std::find(listed.begin(), listed.end(), added), listed.end());
    EXPECT_EQ(Items(form.lstTables), tables);
}

// The same boxes connect again after the server restarted: the dropped session is noticed and
// opened anew. A server of this test's own, so the restart touches no other test.
TEST_F(TabellorForm, ConnectWithUnchangedBoxesWorksAfterTheServerRestarted) {
    // Uses a private server, because it is stopped and started twice.
    kesto::test::PrivateServer own;
    own.Server().Client("CREATE DATABASE restart_shop; CREATE TABLE restart_shop.parts (id INT);");
    TForm1& form = MakeForm();
    form.edtServer->setText(QString::fromStdString(own.Server().host));
    form.edtPort->setText(QString::number(own.Server().port));
    form.edtUserName->setText(QString::fromStdString(own.Server().user));
    form.edtPwd->setText(QString::fromStdString(own.Server().password));
    form.btnConnection->click();
    // ASSERT, because without a first working connect the restart checks mean nothing.
    ASSERT_EQ(dialogs_.messages, std::vector<QString>{});

    own.Stop();
    own.Start();
    // The unchanged port box only reaches the server again if it restarts on the same port.
    ASSERT_EQ(own.Server().port, form.edtPort->text().toInt()) << "the server came back on its port";
    form.btnConnection->click();
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{});
    EXPECT_TRUE(form.lstDatabases->findItems("restart_shop", Qt::MatchExactly).size() == 1);

    own.Stop();
    own.Start();
    // The second restart comes before the click, so this time the table listing itself must reopen
    // the session.
    ClickDatabase(form, "restart_shop"); // listing tables notices the restart too
    EXPECT_EQ(Items(form.lstTables), std::vector<std::string>{"parts"});
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

} // namespace
} // namespace kesto::tabellor::test
