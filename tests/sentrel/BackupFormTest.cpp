// The backup window in the offscreen platform, against the test server: the clock, the backup
// at the set second and at a click, progress, the failed login, the time check, deletion and
// the write-back of the time. The clock, message boxes and the editor are injected.

#include "desktop/ChineseDesktop.h"
#include "platform/ExceptionHandler.h"
#include "sentrel/BackupWindow.h"
#include "sentrel/FileListBox.h"
#include "tests/sentrel/SampleDatabase.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/TestServer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <unistd.h>

namespace kesto {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TestServer;
using test::WriteFileBytes;

// One database per process: ctest runs the cases of this file side by side.
const std::string kDatabase = "sentrel_form_" + std::to_string(::getpid());

// One captured call of the injected ShowMessage seam: tests read caption and text from messages_
// instead of facing a real dialog box.
struct Message {
    QString caption;
    QString text;
};

// Settings for the shared test server with a chosen password and backup time. The write-back test
// compares the whole file after exit, so the leading comment line and the blank line here must
// survive the window's save untouched.
std::string ConfigFor(const std::string& password, const std::string& time) {
    const TestServer& server = TestServer::Get();
    // Values are written unquoted, so a password such as "wrong password" lands in the file with
    // its space as it is.
    return "; written by the test\n[mysqlconnet]\nDATABASE=" + kDatabase + "\nSERVER=" + server.host +
           "\nUID=" + server.user + "\nPWD=" + password + "\nPORT=" + std::to_string(server.port) +
           "\n\n[backuptime]\ntime=" + time + "\n";
}

// Settings for another server (a test's own) and database, with more [backuptime] lines.
std::string ConfigOn(const TestServer& server, const std::string& database, const std::string& time,
                     const std::string& moreBackupTimeLines = "") {
    // The extra lines are appended right after time=, so they fall inside [backuptime]; for
    // example "keep=3\n" becomes a second key of that section.
    return "[mysqlconnet]\nDATABASE=" + database + "\nSERVER=" + server.host + "\nUID=" + server.user +
           "\nPWD=" + server.password + "\nPORT=" + std::to_string(server.port) +
           "\n[backuptime]\ntime=" + time + "\n" + moreBackupTimeLines;
}

// Reads backup.log from the folder whole and splits it on newlines; getline drops each newline, so
// a final newline yields no empty last line.
std::vector<std::string> LogLines(const std::string& folder) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(folder + "backup.log"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Only direct entries whose last extension is exactly ".sql" count: "b.sql.zst" or "x.sql.bak" do
// not, but a folder named "x.sql" does, since the entry type is not checked. directory_iterator
// throws if the folder is gone.
std::set<std::string> SqlFilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".sql") names.insert(entry.path().filename().string());
    return names;
}

// Each test gets a fresh scratch program folder, a clock it sets through now_, and vectors that
// record message boxes, editor starts and reported exceptions.
class BackupForm : public ::testing::Test {
  protected:
    // Cleaning up is a courtesy to the shared server; a failure here says nothing about the window.
    static void TearDownTestSuite() {
        // Any std::exception from the server is swallowed, so a failed drop cannot fail the suite.
        try {
            // Both the sample database and its "_restored" copy are dropped in one client call.
            TestServer::Get().Client("DROP DATABASE IF EXISTS `" + kDatabase +
                                     "`; DROP DATABASE IF EXISTS `" + kDatabase + "_restored`;");
        } catch (const std::exception&) {
        }
    }

    // Runs before every test of the fixture and of the parameterized suites derived from it.
    void SetUp() override {
        // Made here, not in SetUpTestSuite: a failure there would mark the tests skipped, and a
        // missing server must fail them.
        static const bool created = (test::CreateSampleDatabase(kDatabase), true);
        (void)created;
        // The trailing slash lets every path be built by plain concatenation, as folder_ +
        // "config.ini".
        folder_ = test::ScratchPath("program") + "/";
        fs::create_directories(folder_);
        // Exceptions reported through the platform handler are recorded by message; the previous
        // handler is kept so TearDown can put it back.
        previousHandler_ =
            SetExceptionHandler([this](const std::exception& error) { errors_.push_back(error.what()); });
    }
    void TearDown() override {
        // The window is destroyed while this test's handler is still installed, so anything it
        // reports on exit, such as during the time write-back, lands in errors_.
        form_.reset();
        SetExceptionHandler(previousHandler_);
    }

    std::string ConfigFile() const { return folder_ + "config.ini"; }

    // The config is written before the window is built because the window reads it while
    // constructing: the failed-login test checks its message right after this returns. Assigning
    // form_ builds the new window first and only then destroys any earlier one.
    TKestobuckupForm& MakeForm(const std::string& config) {
        WriteFileBytes(ConfigFile(), config);
        TKestobuckupFormSeams seams;
        seams.ProgramFolder = folder_;
        // The lambda reads now_ at each call, so a test moves the window's clock simply by
        // assigning now_.
        seams.Now = [this] { return now_; };
        seams.ShowMessage = [this](QWidget*, const QString& caption, const QString& text) {
            messages_.push_back({caption, text});
        };
        // Records the file name instead of starting an editor, so a test can check which file
        // would have been opened.
        seams.OpenInEditor = [this](const std::string& fileName) { editorStarts_.push_back(fileName); };
        form_ = std::make_unique<TKestobuckupForm>(seams);
        return *form_;
    }
    // With the default time 10:00:00 and the clock at 09:05, no scheduled backup is due at start.
    TKestobuckupForm& MakeForm() { return MakeForm(ConfigFor(TestServer::Get().password, "10:00:00")); }

    std::string folder_;
    // Year, month, day, hour, minute, second, millisecond. At 09:05 the dumps made by a click end
    // in "_0905", and the clock stays before the default backup time.
    TDateTime now_{2024, 3, 5, 9, 5, 0, 0};
    std::vector<Message> messages_;
    std::vector<std::string> editorStarts_;
    std::vector<std::string> errors_;
    // Declared after the vectors its seams write into, so it is destroyed before them even if
    // TearDown were skipped.
    std::unique_ptr<TKestobuckupForm> form_;
    ExceptionHandlerFn previousHandler_;
};

struct ControlCase {
    const char* name;
    const char* text;             // caption of labels and buttons; nullptr for other controls
    // With width 0 the size is not compared with fixed numbers; labels are compared with their
    // sizeHint instead.
    int left, top, width, height; // width 0: sized by its text
};

TEST_F(BackupForm, HasEveryControlWithItsCaptionInItsPlace) {
    TKestobuckupForm& form = MakeForm();
    const ControlCase controls[] = {
        {"Label8", "要备份的数据库：", 8, 24, 0, 0},
        {"Label9", nullptr, 8, 48, 0, 0},
        {"BitBtn1", "执行备份", 136, 16, 161, 25},
        {"Label7", "自动备份时间是:", 312, 24, 0, 0},
        {"Edit2", nullptr, 427, 20, 100, 23},
        {"Label10", "可以修改", 430, 3, 0, 0},
        {"Label11", "当前时间:", 356, 48, 0, 0},
        {"Label6", "", 428, 48, 0, 0},
        {"Label5", "正在备份表", 136, 48, 0, 0},
        {"Label1", "表", 136, 64, 0, 0},
        {"ProgressBar1", nullptr, 135, 83, 395, 17},
        {"Label2", "备份表的进度", 136, 111, 0, 0},
        {"ProgressBar2", nullptr, 135, 131, 395, 17},
        {"Label3", "文件位置", 8, 176, 0, 0},
        {"DirectoryListBox1", nullptr, 8, 200, 145, 154},
        {"Label4", "已备份的文件", 176, 176, 0, 0},
        {"FileListBox1", nullptr, 176, 200, 249, 129},
        {"Edit1", nullptr, 176, 332, 177, 23},
        {"BitBtn2", "删除文件", 352, 331, 73, 25},
    };
    // SCOPED_TRACE adds the control's name to every failure inside this iteration.
    for (const ControlCase& c : controls) {
        SCOPED_TRACE(c.name);
        // Controls are found by objectName; the names are ASCII, so fromLatin1 is enough.
        auto* control = form.findChild<QWidget*>(QString::fromLatin1(c.name));
        // ASSERT inside the loop ends the whole test at the first missing control rather than
        // dereferencing null.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->pos(), QPoint(c.left, c.top));
        if (c.width) {
            EXPECT_EQ(control->size(), QSize(c.width, c.height));
        }
        // qobject_cast gives null for other widget types, so only labels and buttons have their
        // text checked; a label with a null text must show the database name, as Label9 does.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            EXPECT_EQ(label->text(), c.text ? QString::fromUtf8(c.text) : QString::fromStdString(kDatabase));
            EXPECT_EQ(label->size(), label->sizeHint()); // labels take the size of their text
        }
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(c.text));
        }
    }
    EXPECT_EQ(form.objectName(), "KestobuckupForm");
    EXPECT_EQ(form.windowTitle(), "数据库备份");
    EXPECT_EQ(form.size(), QSize(607, 440));
    EXPECT_EQ(form.font().family(), "宋体");
    EXPECT_EQ(form.font().pixelSize(), 15);
    // Label9 has a larger pixel size than the window's 15, while Label6 differs from the window
    // font by weight only.
    EXPECT_EQ(form.Label9->font().pixelSize(), 19);
    EXPECT_TRUE(form.Label6->font().bold());
    EXPECT_EQ(form.Label9->palette().color(QPalette::WindowText), QColor(0, 0x80, 0x80));
    EXPECT_EQ(form.Label6->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(form.Edit2->text(), "10:00:00");
    EXPECT_EQ(form.Edit1->text(), "*.sql");
    EXPECT_EQ(form.FileListBox1->Mask(), "*.sql");
    EXPECT_EQ(form.ProgressBar2->maximum(), 100);
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 1000);
    // With the right password the window's database connection is already open when construction
    // returns.
    EXPECT_TRUE(form.bdatabase().Connected());
}

// The test's main has set up the desktop as the program's main does.
TEST_F(BackupForm, ChineseTextsHaveGlyphsInTheWindowFont) {
    // WindowFont is checked directly, with no window built: each character of the title, the
    // time-error suffix and the login-failure text must have a glyph.
    QFontInfo info(WindowFont());
    QFontMetrics metrics(WindowFont());
    for (QString text : {QStringLiteral("数据库备份"), QStringLiteral("不是时间格式，请重输..."),
                         QStringLiteral("登录失败，按任意键退出！")})
        for (QChar c : text)
            EXPECT_TRUE(metrics.inFont(c)) << text.toStdString() << " in " << info.family().toStdString();
}

// Timer1 fires for real here: the spy waits up to 3000 ms for one timeout of the 1000 ms timer.
TEST_F(BackupForm, TimerTickShowsTheInjectedClock) {
    TKestobuckupForm& form = MakeForm();
    now_ = {2024, 3, 5, 7, 8, 9, 0};
    // The spy is connected after the window's own slot, and Qt calls slots in connection order, so
    // Label6 is already updated when wait returns.
    QSignalSpy ticks(form.Timer1, &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(3000));
    EXPECT_EQ(form.Label6->text(), "07:08:09");
}

struct ScheduleCase {
    const char* name;
    const char* backupTime;
    TDateTime clock;
    bool backsUp;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const ScheduleCase& c, std::ostream* out) {
    *out << c.name;
}

class BackupSchedule : public BackupForm, public ::testing::WithParamInterface<ScheduleCase> {};

// The window starts at midnight of the clock's day; one tick comes at the clock's time.
TEST_P(BackupSchedule, BacksUpOnTheFirstTickAtOrAfterTheTime) {
    const ScheduleCase& c = GetParam();
    // The window is built at midnight of the clock's day, so every case's backup time is still
    // ahead at start and none counts as already past.
    now_ = {c.clock.Year, c.clock.Month, c.clock.Day, 0, 0, 0, 0};
    TKestobuckupForm& form = MakeForm(ConfigFor(TestServer::Get().password, c.backupTime));
    now_ = c.clock;
    // Timer1Timer is called directly: exactly one tick, with no event loop turning.
    form.Timer1Timer();
    // The label uses "hh:mm:ss" while the file name uses "yyyy-mm-dd_hhnn": at 09:05:30 a name
    // ends "_0905", so the name carries the minute but not the second.
    EXPECT_EQ(form.Label6->text().toStdString(), FormatDateTime("hh:mm:ss", c.clock));
    std::set<std::string> expected;
    // An exact set, so a backup that is not due must leave no .sql file at all.
    if (c.backsUp) expected.insert(kDatabase + FormatDateTime("yyyy-mm-dd_hhnn", c.clock) + ".sql");
    EXPECT_EQ(SqlFilesIn(folder_), expected);
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_TRUE(form.BitBtn1->isEnabled());
    EXPECT_TRUE(errors_.empty());
}

// A tick at or after the set second backs up; one second before does not. "9:00:00" without a
// leading zero is accepted, and "abc" never backs up, yet leaves the timer running and reports no
// exception.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupSchedule,
    ::testing::Values(ScheduleCase{"at_the_set_second", "10:00:00", {2024, 3, 5, 10, 0, 0, 0}, true},
                      ScheduleCase{"a_second_before", "10:00:00", {2024, 3, 5, 9, 59, 59, 0}, false},
                      // A tick that comes late still backs up that day.
                      ScheduleCase{"a_second_after", "10:00:00", {2024, 3, 5, 10, 0, 1, 0}, true},
                      ScheduleCase{"hours_late", "10:00:00", {2024, 3, 5, 17, 42, 9, 0}, true},
                      ScheduleCase{"hour_without_leading_zero", "9:00:00", {2024, 3, 5, 9, 0, 0, 0}, true},
                      ScheduleCase{"not_a_time", "abc", {2024, 3, 5, 10, 0, 0, 0}, false},
                      ScheduleCase{"evening_backup", "23:59:00", {2024, 12, 31, 23, 59, 0, 0}, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// One tick of a window that lives through several days; a non-null boxTime changes the time in the
// box before that tick.
struct TickCase {
    const char* name;
    TDateTime clock;
    const char* boxTime; // typed into the box before the tick; nullptr leaves it
    bool backsUp;
};

// One window through several days: one backup per day's time, late ticks caught, a changed
// time applying from then on, a time already past at start waiting for the next day.
TEST_F(BackupForm, BacksUpOncePerDayAndFollowsAChangedTime) {
    // Built at 10:30 with the time 10:00, so that day's time is already past at start.
    now_ = {2024, 3, 5, 10, 30, 0, 0}; // started after the day's time
    TKestobuckupForm& form = MakeForm(ConfigFor(TestServer::Get().password, "10:00:00"));
    // Trace: 10:30:01 gives nothing; the next day's 10:00:07 backs up once and 10:01 does not
    // again. Moving the time to 14:00 allows a second backup that same day at 14:00:02; moving it
    // to 09:00 at 15:00 waits for the next day's 09:00. After two days asleep, one tick writes one
    // file, not one per missed day.
    const TickCase ticks[] = {
        {"started_after_the_time", {2024, 3, 5, 10, 30, 1, 0}, nullptr, false},
        {"next_day_late_tick", {2024, 3, 6, 10, 0, 7, 0}, nullptr, true},
        {"same_day_again", {2024, 3, 6, 10, 1, 0, 0}, nullptr, false},
        {"time_moved_later_today", {2024, 3, 6, 12, 0, 0, 0}, "14:00:00", false},
        {"the_later_time", {2024, 3, 6, 14, 0, 2, 0}, nullptr, true},
        {"time_moved_to_a_past_hour", {2024, 3, 6, 15, 0, 0, 0}, "09:00:00", false},
        {"next_day_at_the_new_time", {2024, 3, 7, 9, 0, 0, 0}, nullptr, true},
        {"machine_asleep_two_days", {2024, 3, 9, 11, 0, 0, 0}, nullptr, true},
    };
    int backups = 0;
    for (const TickCase& tick : ticks) {
        SCOPED_TRACE(tick.name);
        // The box's text is set directly, with no focus change, so the tick itself must read the
        // time from the box.
        if (tick.boxTime) form.Edit2->setText(QString::fromLatin1(tick.boxTime));
        now_ = tick.clock;
        form.Timer1Timer();
        if (tick.backsUp) ++backups;
        // Comparing the whole count with the running total shows that no tick wrote more than one
        // file.
        EXPECT_EQ(SqlFilesIn(folder_).size(), static_cast<size_t>(backups));
        const std::string name = kDatabase + FormatDateTime("yyyy-mm-dd_hhnn", tick.clock) + ".sql";
        EXPECT_EQ(SqlFilesIn(folder_).count(name), tick.backsUp ? 1u : 0u);
    }
    EXPECT_TRUE(errors_.empty());
}

TEST_F(BackupForm, ButtonWritesACompleteDumpNamedAfterDatabaseAndMinute) {
    TKestobuckupForm& form = MakeForm();
    now_ = {2024, 3, 5, 9, 5, 30, 0};
    form.BitBtn1->click();
    // The name is the database name followed by the minute of the click, with no separator between
    // the two.
    std::string file = folder_ + kDatabase + "2024-03-05_0905.sql";
    ASSERT_EQ(SqlFilesIn(folder_), std::set<std::string>{kDatabase + "2024-03-05_0905.sql"});
    // gtest streams the message only when the expectation fails, so front() is read only when
    // errors_ holds something.
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    test::ExpectRestoresToSameContent(file, kDatabase);

    // A second backup in the same minute replaces the first file rather than adding to it.
    auto firstSize = fs::file_size(file);
    // Second 59 stays in minute 05, so this backup gets the same file name as the first.
    now_.Second = 59;
    form.BitBtn1->click();
    EXPECT_EQ(SqlFilesIn(folder_).size(), 1u);
    // An equal size shows the file was written afresh; appending would have doubled it.
    EXPECT_EQ(fs::file_size(file), firstSize);
}

// Counts the paints a widget receives: while the dump runs no event loop turns, so a paint
// then can only come from an immediate repaint.
class PaintCounter : public QObject {
  public:
    // The filter only counts; the widget still receives every event.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    // Returning false lets each paint go on to the widget.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The window is shown and exposed first, because a hidden widget gets no paint events at all.
TEST_F(BackupForm, ProgressMovesBothBarsAndRepaintsWhileTheDumpRuns) {
    TKestobuckupForm& form = MakeForm();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    PaintCounter labelPaints(form.Label1), objectBarPaints(form.ProgressBar1),
        rowBarPaints(form.ProgressBar2);

    struct Seen {
        int objectMax, objectValue, rowValue;
        QString name;
        int labelPaints, objectBarPaints, rowBarPaints;
    };
    std::vector<Seen> seen;
    // The window's own handler is kept and called first, so each snapshot shows what it set for
    // that call.
    auto windowHandler = form.MyDump1().OnBackupProgress;
    form.MyDump1().OnBackupProgress = [&](TDADump& sender, const std::string& name, int num, int count,
                                          int percent) {
        windowHandler(sender, name, num, count, percent);
        // The snapshot is taken inside the callback, while the dump is still running.
        seen.push_back({form.ProgressBar1->maximum(), form.ProgressBar1->value(), form.ProgressBar2->value(),
                        form.Label1->text(), labelPaints.paints, objectBarPaints.paints,
                        rowBarPaints.paints});
    };
    form.BitBtn1->click();
    ASSERT_FALSE(seen.empty());

    std::set<int> objectValues, rowValues;
    std::set<QString> names;
    for (const Seen& s : seen) {
        EXPECT_EQ(s.objectMax, test::kSampleObjectCount);
        objectValues.insert(s.objectValue);
        rowValues.insert(s.rowValue);
        names.insert(s.name);
    }
    // Object bar values 0, 1 and 2 against a maximum of kSampleObjectCount, with three distinct
    // table names in Label1, show the label and first bar follow the objects.
    EXPECT_EQ(objectValues, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(rowValues.count(50) && rowValues.count(99)) << "row percentages of the 400-row table";
    EXPECT_EQ(names.size(), 3u);
    // Every object and every moving bar was drawn while the dump was still running.
    EXPECT_GE(seen.back().labelPaints, 3);
    EXPECT_GE(seen.back().objectBarPaints, 2);
    EXPECT_GE(seen.back().rowBarPaints, 10);
}

TEST_F(BackupForm, FailedLoginShowsTheMessageOpensTheSettingsAndWritesNothing) {
    // A wrong password makes the login fail inside the window's constructor.
    std::string config = ConfigFor("wrong password", "12:00:00");
    {
        TKestobuckupForm& form = MakeForm(config);
        EXPECT_TRUE(form.LoginFailed());
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].caption, "登录消息");
        EXPECT_EQ(messages_[0].text, "登录失败，按任意键退出！");
        // The settings file is handed to the editor seam by its full path.
        EXPECT_EQ(editorStarts_, std::vector<std::string>{ConfigFile()});
        EXPECT_FALSE(form.Timer1->isActive());
        // A time typed after a failed login must not reach the file.
        form.Edit2->setText("13:00:00");
        // The window is destroyed inside the block, before the file is read, and the reference to
        // it is not used after that.
        form_.reset();
    }
    // Byte-for-byte equal: a failed login writes nothing back at exit.
    EXPECT_EQ(ReadFileBytes(ConfigFile()), config);
}

struct TimeCheckCase {
    const char* text;
    bool accepted;
};

// The text is printed in quotes so the empty case still reads clearly.
void PrintTo(const TimeCheckCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class TimeCheck : public BackupForm, public ::testing::WithParamInterface<TimeCheckCase> {};

// The window must be active, or setFocus produces no focus events and the check never runs.
TEST_P(TimeCheck, LeavingTheTimeBoxChecksTheText) {
    TKestobuckupForm& form = MakeForm();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Edit2->setFocus();
    form.Edit2->setText(QString::fromUtf8(GetParam().text));
    form.Edit1->setFocus(); // leaving the box is what runs the check
    // Delivers the focus-out event that runs the check, before the messages are examined.
    QApplication::processEvents();
    if (GetParam().accepted) {
        EXPECT_TRUE(messages_.empty());
        EXPECT_EQ(QApplication::focusWidget(), form.Edit1);
    } else {
        ASSERT_EQ(messages_.size(), 1u);
        // The message is the typed text followed by the fixed suffix; for empty text it is the
        // suffix alone.
        EXPECT_EQ(messages_[0].text, QString::fromUtf8(GetParam().text) + "不是时间格式，请重输...");
        // A rejected text sends focus back into the time box.
        EXPECT_EQ(QApplication::focusWidget(), form.Edit2);
    }
    EXPECT_EQ(form.Edit2->text(), QString::fromUtf8(GetParam().text)); // never reformatted
}

// "9:00" is accepted without seconds, while hour 25, letters and an empty box are all rejected.
INSTANTIATE_TEST_SUITE_P(Cases, TimeCheck,
                         ::testing::Values(TimeCheckCase{"10:00:00", true}, TimeCheckCase{"9:00", true},
                                           TimeCheckCase{"25:00:00", false}, TimeCheckCase{"abc", false},
                                           TimeCheckCase{"", false}));

TEST_F(BackupForm, DeleteRemovesOnlyTheNamedFileAndSaysNothing) {
    for (const char* name : {"a.sql", "b.sql"})
        WriteFileBytes(folder_ + name, "-- dump\n");
    // A folder with a .sql name is not listed: the list counts two entries.
    fs::create_directories(folder_ + "old.sql");
    TKestobuckupForm& form = MakeForm();

    ASSERT_EQ(form.FileListBox1->count(), 2);
    form.FileListBox1->setCurrentRow(0);
    // Selecting a row copies that file's name into Edit1.
    EXPECT_EQ(form.Edit1->text(), "a.sql");
    form.BitBtn2->click();
    EXPECT_FALSE(fs::exists(folder_ + "a.sql"));
    // The deleted name stays in the list, since the list is not refreshed after a delete.
    EXPECT_EQ(form.FileListBox1->count(), 2) << "the list is not read again";

    // A mask, a missing file and a folder: none is removed, and none raises a message or an
    // exception.
    for (const char* name : {"*.sql", "missing.sql", "old.sql"}) {
        form.Edit1->setText(name);
        form.BitBtn2->click();
    }
    EXPECT_TRUE(fs::exists(folder_ + "b.sql"));
    EXPECT_TRUE(fs::is_directory(folder_ + "old.sql"));
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(errors_.empty());
}

TEST_F(BackupForm, CompressedBackupsAreListedAndDeletedLikeTheOthers) {
    for (const char* name : {"a.sql", "b.sql.zst", "notes.txt"})
        WriteFileBytes(folder_ + name, "-- dump\n");
    // compress=zstd lands in [backuptime], right after time= that ConfigFor ends with.
    TKestobuckupForm& form = MakeForm(ConfigFor(TestServer::Get().password, "10:00:00") + "compress=zstd\n");
    // The list holds the plain and the compressed dumps but not notes.txt.
    ASSERT_EQ(form.FileListBox1->count(), 2);
    EXPECT_EQ(form.FileListBox1->item(0)->text(), "a.sql");
    EXPECT_EQ(form.FileListBox1->item(1)->text(), "b.sql.zst");

    form.BitBtn1->click();
    EXPECT_TRUE(errors_.empty()) << (errors_.empty() ? "" : errors_[0]);
    const std::string backup = folder_ + kDatabase + "2024-03-05_0905.sql.zst";
    int exitCode = -1;
    // zstd -dcq decompresses to standard output quietly, so the text is the dump itself and
    // exitCode tells whether it was valid.
    const std::string text = test::RunCommand("zstd -dcq " + test::ShellQuoted(backup), exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(text.find("CREATE TABLE"), std::string::npos);

    form.FileListBox1->setCurrentRow(1);
    form.BitBtn2->click();
    EXPECT_FALSE(fs::exists(folder_ + "b.sql.zst"));
    EXPECT_TRUE(fs::exists(folder_ + "a.sql"));
}

TEST_F(BackupForm, TimeInTheBoxIsWrittenBackAtExitKeepingTheRestOfTheFile) {
    std::string config = ConfigFor(TestServer::Get().password, "10:00:00");
    // Only the box changes; the file still says 10:00:00 until the window is destroyed.
    MakeForm(config).Edit2->setText("11:30:00");
    // Changed in the file while the window runs: the window's value wins at exit.
    WriteFileBytes(ConfigFile(), config + "; edited meanwhile\n");
    form_.reset();
    std::string expected = config + "; edited meanwhile\n";
    // 13 is the length of "time=10:00:00". The expected file keeps the later edit, so at exit the
    // window rereads the file and replaces only the time value.
    expected.replace(expected.find("time=10:00:00"), 13, "time=11:30:00");
    EXPECT_EQ(ReadFileBytes(ConfigFile()), expected);
}

TEST_F(BackupForm, FailedBackupShowsTheErrorAndEnablesTimerAndButtonAgain) {
    TKestobuckupForm& form = MakeForm();
    // With the program folder gone the dump file cannot be created.
    fs::remove_all(folder_); // the file cannot be created any more
    form.BitBtn1->click();
    ASSERT_EQ(errors_.size(), 1u);
    // The reported error names the file it could not write.
    EXPECT_NE(errors_[0].find(kDatabase + "2024-03-05_0905.sql"), std::string::npos) << errors_[0];
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_TRUE(form.BitBtn1->isEnabled());
}

TEST_F(BackupForm, EveryBackupIsLoggedAndItsOutcomeShownUnderTheBars) {
    TKestobuckupForm& form = MakeForm();
    // The outcome label is empty before any backup and sits under the bars.
    EXPECT_EQ(form.Label12->text(), "");
    EXPECT_EQ(form.Label12->pos(), QPoint(136, 154));
    form.BitBtn1->click();
    EXPECT_EQ(form.Label12->text(), "上次备份成功");

    // Minute 6 gives a name ending "_0906", and a folder of that name blocks the file.
    now_.Minute = 6; // the next backup's name is taken by a folder: it cannot be written
    const std::string blocked = folder_ + kDatabase + "2024-03-05_0906.sql";
    fs::create_directories(blocked);
    form.BitBtn1->click();
    ASSERT_EQ(errors_.size(), 1u);
    // The failure text is the fixed prefix followed by the same message that reached the exception
    // handler.
    EXPECT_EQ(form.Label12->text(), QStringLiteral("上次备份失败：") + QString::fromStdString(errors_[0]));

    // Start, file, size, seconds, outcome, message.
    const std::vector<std::string> lines = LogLines(folder_);
    // One line per backup, the failed one included.
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::vector<std::string>> fields;
    for (const std::string& line : lines) {
        fields.emplace_back();
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');)
            fields.back().push_back(field);
        // getline on '\t' yields no empty last field, so a line such as "...\tok\t" gives five
        // fields; the empty message is added back here to make six.
        if (line.ends_with('\t')) fields.back().emplace_back();
    }
    const std::string written = folder_ + kDatabase + "2024-03-05_0905.sql";
    ASSERT_EQ(fields[0].size(), 6u) << lines[0];
    ASSERT_EQ(fields[1].size(), 6u) << lines[1];
    // The start is the clock's time at the click, seconds included.
    EXPECT_EQ(fields[0][0], "2024-03-05 09:05:00");
    EXPECT_EQ(fields[0][1], written);
    EXPECT_EQ(fields[0][2], std::to_string(fs::file_size(written)));
    EXPECT_GE(std::stod(fields[0][3]), 0.0);
    EXPECT_EQ(fields[0][4], "ok");
    EXPECT_EQ(fields[0][5], "");
    EXPECT_EQ(fields[1][0], "2024-03-05 09:06:00");
    EXPECT_EQ(fields[1][1], blocked);
    // A backup that wrote nothing logs size 0.
    EXPECT_EQ(fields[1][2], "0");
    EXPECT_EQ(fields[1][4], "failed");
    EXPECT_EQ(fields[1][5], errors_[0]);
}

TEST_F(BackupForm, SuccessfulBackupDeletesThisDatabasesBackupsOlderThanTheKeptDays) {
    // The two old names are dated more than three days before the clock's day; in kept, one of
    // this database's names is within the three days.
    const std::vector<std::string> old{kDatabase + "2024-02-01_1000.sql", kDatabase + "2024-03-01_1000.sql"};
    // Another prefix, a .bak suffix and a name without a date must survive even though they look
    // like old dumps.
    const std::vector<std::string> kept{kDatabase + "2024-03-03_1000.sql", "other2024-02-01_1000.sql",
                                        kDatabase + "2024-02-01_1000.sql.bak", "notes.sql"};
    for (const auto& name : old)
        WriteFileBytes(folder_ + name, "old");
    for (const auto& name : kept)
        WriteFileBytes(folder_ + name, "kept");
    TKestobuckupForm& form =
        MakeForm(ConfigOn(TestServer::Get(), kDatabase, "10:00:00", "keep=3\n")); // now_: 2024-03-05 09:05
    // A folder with this backup's name makes the first click fail.
    fs::create_directories(folder_ + kDatabase + "2024-03-05_0905.sql");          // this backup fails
    form.BitBtn1->click();
    for (const auto& name : old)
        EXPECT_TRUE(fs::exists(folder_ + name)) << "a failed backup deletes nothing: " << name;
    // The empty folder is removed, so the second click in the same minute succeeds and the cleanup
    // runs.
    fs::remove(folder_ + kDatabase + "2024-03-05_0905.sql");
    form.BitBtn1->click();
    for (const auto& name : old)
        EXPECT_FALSE(fs::exists(folder_ + name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(folder_ + name)) << name;
    EXPECT_TRUE(fs::exists(folder_ + kDatabase + "2024-03-05_0905.sql"));
}

TEST_F(BackupForm, FocusEnteringTheFileListPutsNoNameIntoTheBox) {
    for (const char* name : {"a.sql", "b.sql"})
        WriteFileBytes(folder_ + name, "-- dump\n");
    TKestobuckupForm& form = MakeForm();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Tab focus enters the list without any click or selection.
    form.FileListBox1->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), form.FileListBox1);
    // Edit1 still holds the mask, so the following delete removes nothing.
    EXPECT_EQ(form.Edit1->text(), "*.sql");
    form.BitBtn2->click();
    EXPECT_TRUE(fs::exists(folder_ + "a.sql"));

    // What the operator picks is what the box names.
    QTest::mouseClick(form.FileListBox1->viewport(), Qt::LeftButton, {},
                      form.FileListBox1->visualItemRect(form.FileListBox1->item(1)).center());
    EXPECT_EQ(form.Edit1->text(), "b.sql");
}

// A server of this test's own, so that its GLOBAL idle timeout and its stop touch no other test.
TEST_F(BackupForm, BacksUpAfterTheIdleTimeoutAndAgainAfterTheServerWasDown) {
    test::PrivateServer own;
    // A GLOBAL wait_timeout applies to sessions that connect afterwards, so the window's session
    // gets the two-second limit.
    own.Server().Client("SET GLOBAL wait_timeout = 2; CREATE DATABASE idle_shop;"
                        "CREATE TABLE idle_shop.t (id INT); INSERT INTO idle_shop.t VALUES (1), (2);");
    TKestobuckupForm& form = MakeForm(ConfigOn(own.Server(), "idle_shop", "10:00:00"));
    ASSERT_FALSE(form.LoginFailed());
    // After three idle seconds the server has closed the window's connection, so the backup must
    // reconnect.
    QTest::qWait(3000); // logged in and idle past the server's timeout

    now_ = {2024, 3, 5, 10, 0, 0, 0};
    form.Timer1Timer();
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    ASSERT_TRUE(fs::exists(folder_ + "idle_shop2024-03-05_1000.sql"));
    // The dump holds the second inserted row in the form "  (2);".
    EXPECT_NE(ReadFileBytes(folder_ + "idle_shop2024-03-05_1000.sql").find("  (2);"), std::string::npos);

    // With the server stopped, the click must fail, be reported once and write no file.
    own.Stop();
    now_.Minute = 1;
    form.BitBtn1->click();
    ASSERT_EQ(errors_.size(), 1u) << "a backup while the server is down is reported";
    EXPECT_TRUE(form.Label12->text().startsWith(QStringLiteral("上次备份失败：")))
        << form.Label12->text().toStdString();
    EXPECT_FALSE(fs::exists(folder_ + "idle_shop2024-03-05_1001.sql"));

    // After the server restarts, the next click succeeds without a new error, so the window
    // reconnects on its own.
    own.Start();
    now_.Minute = 2;
    form.BitBtn1->click();
    EXPECT_EQ(errors_.size(), 1u) << errors_.back();
    EXPECT_TRUE(fs::exists(folder_ + "idle_shop2024-03-05_1002.sql"));
    EXPECT_EQ(form.Label12->text(), "上次备份成功");
}

} // namespace
} // namespace kesto

int main(int argc, char** argv) {
    // Test discovery runs this without the test's environment; the window never needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Installed after QApplication exists and before any test runs, so every test sees the desktop
    // font and texts the program would use.
    kesto::InstallChineseDesktop();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
