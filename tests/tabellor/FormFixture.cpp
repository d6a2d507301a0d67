/*
 * Test fixture for the manager window. FakeDialogs records each dialog request into the shared
 * DialogScript and answers from its queues. TabellorForm builds the window around such a fake,
 * types the test server into the connect boxes, clicks list items and fills the test database.
 * SetUp takes the per-test database and routes the application's exception handler into errors_.
 * TearDown destroys the window, restores the earlier handler and drops the test database and every
 * extra database. MakeForm has to run after SetUp, because the fake writes into dialogs_ through a
 * reference.
 */
#include "tests/tabellor/FormFixture.h"

#include "tests/support/TestServer.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <unistd.h>

namespace kesto::tabellor::test {

using kesto::test::TestServer;

void FakeDialogs::ShowMessage(QWidget*, const QString& text) {
    script_.messages.push_back(text);
}

QString FakeDialogs::InputBox(QWidget*, const QString& caption, const QString& prompt,
                              const QString& defaultText) {
    // Recorded as caption|prompt|default. An empty default ends in a bare bar, e.g.
    // "请填入数据库名称|数库库名称|".
    script_.inputBoxes.push_back(caption + "|" + prompt + "|" + defaultText);
    return Answer(script_.inputAnswers);
}

QString FakeDialogs::SaveFileName(QWidget*, const QString& nameFilter) {
    script_.fileDialogs.push_back("save " + nameFilter);
    return Answer(script_.fileAnswers);
}

QString FakeDialogs::OpenFileName(QWidget*, const QString& nameFilter) {
    script_.fileDialogs.push_back("open " + nameFilter);
    return Answer(script_.fileAnswers);
}

void FakeDialogs::CloseProgram(QWidget*) {
    ++script_.programCloses;
}

// Pops the front answer. An empty queue gives a null QString, the value a cancelled dialog gives.
QString FakeDialogs::Answer(std::deque<QString>& answers) {
    if (answers.empty()) return QString();
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}

void TabellorForm::SetUp() {
    // Here, not in SetUpTestSuite: a missing server must fail the test, never skip it.
    database_ = TestServer::Get().TestDatabase();
    // The old handler is kept so TearDown can restore it; the new one records the what() text of
    // each exception.
    previousHandler_ =
        SetExceptionHandler([this](const std::exception& error) { errors_.push_back(error.what()); });
}

void TabellorForm::TearDown() {
    // The window goes first, while errors_ is still the handler's target and dialogs_ is still
    // alive for its fake.
    form_.reset();
    SetExceptionHandler(previousHandler_);
    // A courtesy to the shared server; a failure here says nothing about the window.
    try {
        // Backticks quote each name, and IF EXISTS lets a database that is already gone pass. All
        // the drops go out in one client call.
        std::string drops = "DROP DATABASE IF EXISTS `" + database_ + "`;";
        for (const std::string& name : extraDatabases_)
            drops += "DROP DATABASE IF EXISTS `" + name + "`;";
        TestServer::Get().Client(drops);
    } catch (const std::exception&) {
    }
}

TForm1& TabellorForm::MakeForm() {
    // Each call replaces any earlier window. The fake writes into dialogs_, which outlives the
    // window.
    form_ = std::make_unique<TForm1>(std::make_unique<FakeDialogs>(dialogs_));
    form_->show(); // item rectangles for mouse clicks exist only in a shown list
    return *form_;
}

void TabellorForm::TypeTestServer(TForm1& form) {
    const TestServer& server = TestServer::Get();
    form.edtServer->setText(QString::fromStdString(server.host));
    form.edtPort->setText(QString::number(server.port));
    form.edtUserName->setText(QString::fromStdString(server.user));
    form.edtPwd->setText(QString::fromStdString(server.password));
}

void TabellorForm::Connect(TForm1& form) {
    TypeTestServer(form);
    form.btnConnection->click();
    // An ASSERT in this void helper ends only the helper, not the calling test.
    ASSERT_TRUE(form.MyConnection1().Connected());
    ASSERT_EQ(dialogs_.messages, std::vector<QString>{});
}

void TabellorForm::ClickDatabase(TForm1& form, const std::string& name) {
    QList<QListWidgetItem*> found =
        form.lstDatabases->findItems(QString::fromStdString(name), Qt::MatchExactly);
    // Exactly one match is required, so the click cannot land on the wrong item.
    ASSERT_EQ(found.size(), 1) << name;
    // Scrolling first makes the item's rectangle lie inside the viewport.
    form.lstDatabases->scrollToItem(found[0]);
    QRect rect = form.lstDatabases->visualItemRect(found[0]);
    // visualItemRect is in viewport coordinates, so the click goes to the viewport at the
    // rectangle's centre.
    QTest::mouseClick(form.lstDatabases->viewport(), Qt::LeftButton, {}, rect.center());
}

std::vector<std::string> TabellorForm::Items(const QListWidget* list) {
    std::vector<std::string> items;
    for (int row = 0; row < list->count(); ++row)
        items.push_back(list->item(row)->text().toStdString());
    return items;
}

std::vector<std::string> TabellorForm::SelectedItems(const QListWidget* list) {
    std::vector<std::string> items;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected()) items.push_back(list->item(row)->text().toStdString());
    return items;
}

std::vector<std::string> TabellorForm::CreateSampleTables() {
    // Creates the tables in the test database. customers gets 400 rows from the seq_1_to_400
    // sequence table, with every seventh city NULL. `order lines` holds quotes, backslashes,
    // newlines, tabs and Chinese text.
    TestServer::Get().Client(
        "CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(40), city VARCHAR(20), joined DATETIME);"
        "INSERT INTO customers SELECT seq, CONCAT('客户 ', seq), IF(seq % 7 = 0, NULL, '上海'), "
        "'2024-03-05 09:05:00' + INTERVAL seq HOUR FROM seq_1_to_400;"
        "CREATE TABLE `order lines` (id INT PRIMARY KEY, customer INT, total DECIMAL(12,2), note TEXT);"
        "INSERT INTO `order lines` VALUES (1, 1, 10.50, 'it''s a \\\\ back\\nslash'), (2, 2, -0.01, NULL), "
        "(3, 7, 99999.99, '中文备注\\t');"
        "CREATE TABLE products (code CHAR(4) PRIMARY KEY, price DOUBLE);"
        "INSERT INTO products VALUES ('A1', 1.5), ('B2', 0.25);",
        database_);
    return {"customers", "order lines", "products"};
}

std::string TabellorForm::ExtraDatabase(const std::string& suffix) {
    // Short enough for the server's 64 characters, and unique: every test runs in a process of
    // its own.
    std::string name = "tabellor_" + std::to_string(::getpid()) + "_" + suffix;
    extraDatabases_.push_back(name);
    return name;
}

} // namespace kesto::tabellor::test
