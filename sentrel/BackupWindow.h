#pragma once
// Sentrel's window: shows the clock, backs up the configured database once a day at the set
// time (on the first tick at or after it) or at a click, shows the dump's progress and the last
// outcome, and lists the backup files.

#include "dump/MyDump.h"
#include "platform/DateTimeText.h"
#include "platform/IniFile.h"
#include "platform/mysql/MyConnection.h"
#include "sentrel/BackupSchedule.h"
#include "sentrel/SentrelSettings.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kesto {

class TFileListBox;
class TFolderListBox;

// What the window asks of its surroundings; tests put in their own.
struct TKestobuckupFormSeams {
    std::string ProgramFolder;      // with its trailing separator
    std::function<TDateTime()> Now; // the local time
    std::function<void(QWidget* parent, const QString& caption, const QString& text)> ShowMessage;
    std::function<void(const std::string& fileName)> OpenInEditor; // must not wait for the editor
};

// The seams of the real desktop: the executable's folder, the system clock, Chinese message
// boxes and the desktop's text editor.
TKestobuckupFormSeams DesktopSeams();

class TKestobuckupForm : public QWidget {
    Q_OBJECT
  public:
    // Reads the settings and logs in. After a failed login the message has been shown, the
    // editor started on config.ini and LoginFailed() is true: the program should end.
    explicit TKestobuckupForm(TKestobuckupFormSeams seams, QWidget* parent = nullptr);
    ~TKestobuckupForm() override;

    bool LoginFailed() const { return loginFailed_; }
    TMyConnection& bdatabase() { return bdatabase_; }
    TMyDump& MyDump1() { return MyDump1_; }

    // Event handlers.
    void Timer1Timer();
    void BitBtn1Click();
    void BitBtn2Click();
    void Edit2Exit();
    void MyDump1BackupProgress(const std::string& objectName, int objectNum, int objectCount, int percent);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12; // the last backup's outcome, under the progress bars
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QProgressBar* ProgressBar1;
    QProgressBar* ProgressBar2;
    TFolderListBox* DirectoryListBox1;
    TFileListBox* FileListBox1;
    QTimer* Timer1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void FormCreate();
    void FormDestroy();
    void FailLogin();
    void RunBackup();
    void EnableBackup();
    QString SettingsFileName() const;

    TKestobuckupFormSeams seams_;
    TMyConnection bdatabase_;
    TMyDump MyDump1_;
    std::unique_ptr<TIniFile> settings_;
    TSentrelSettings sentrelSettings_;
    TBackupSchedule schedule_;
    bool loginFailed_ = false;
};

} // namespace kesto
