#pragma once
// The manager window in the offscreen platform, connected to the test server's per-test
// database, with its dialogs answered by the test and the application's error display recorded.

#include "platform/ExceptionHandler.h"
#include "tabellor/ManagerWindow.h"
#include "tabellor/OperatorDialogs.h"

#include <QRect>
#include <QString>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable failures: Qt's values as text, not as bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.left() << ", " << rect.top() << "; " << rect.width() << " x " << rect.height();
}
inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << point.x() << ", " << point.y();
}
inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << " x " << size.height();
}

namespace kesto::tabellor::test {

// What the window asked and told; the answers the test gives. An answer queue that has run dry
// answers as a cancelled dialog does.
struct DialogScript {
    std::vector<QString> messages;
    std::vector<QString> inputBoxes;  // caption "|" prompt "|" default
    std::vector<QString> fileDialogs; // "save " or "open " followed by the filter
    int programCloses = 0;

    std::deque<QString> inputAnswers;
    std::deque<QString> fileAnswers;
};

class FakeDialogs : public TOperatorDialogs {
  public:
    explicit FakeDialogs(DialogScript& script) : script_(script) {}
    void ShowMessage(QWidget* parent, const QString& text) override;
    QString InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                     const QString& defaultText) override;
    QString SaveFileName(QWidget* parent, const QString& nameFilter) override;
    QString OpenFileName(QWidget* parent, const QString& nameFilter) override;
    void CloseProgram(QWidget* window) override;

  private:
    QString Answer(std::deque<QString>& answers);
    DialogScript& script_;
};

class TabellorForm : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    TForm1& MakeForm();
    // The four boxes point at the test server.
    void TypeTestServer(TForm1& form);
    // Types the test server into the boxes and connects; expects the connect to succeed.
    void Connect(TForm1& form);
    // A mouse click on the list item with that text.
    void ClickDatabase(TForm1& form, const std::string& name);
    static std::vector<std::string> Items(const QListWidget* list);
    static std::vector<std::string> SelectedItems(const QListWidget* list);
    // Three tables of assorted values in the test database, one of them with a name that needs
    // quoting; returns their names in the server's order.
    std::vector<std::string> CreateSampleTables();
    // The name of one more database for this test, dropped again at its end.
    std::string ExtraDatabase(const std::string& suffix);

    std::string database_;
    std::vector<std::string> extraDatabases_;
    DialogScript dialogs_;
    std::vector<std::string> errors_;

  private:
    std::unique_ptr<TForm1> form_;
    ExceptionHandlerFn previousHandler_;
};

} // namespace kesto::tabellor::test
