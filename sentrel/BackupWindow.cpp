#include "sentrel/BackupWindow.h"

#include "desktop/ChineseDesktop.h"
#include "platform/Errors.h"
#include "platform/ExceptionHandler.h"
#include "sentrel/BackupFile.h"
#include "sentrel/DatabaseBackup.h"
#include "sentrel/DesktopEditor.h"
#include "sentrel/FileListBox.h"
#include "sentrel/FolderListBox.h"
#include "sentrel/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <unistd.h>

namespace kesto {
namespace {

// Captions of the window and of its plain messages.
const QString kApplicationTitle = QStringLiteral("数据库备份");

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

// The two big readings of the window: the database's name and the clock.
void MakeProminent(QLabel* label, const QColor& color) {
    QFont font = label->font();
    font.setPixelSize(19);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize(); // labels take the size of their text
}

template <typename Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// Focus moving to another control of the window, not to another window or a popup.
bool LeavesForAnotherControl(const QFocusEvent& event) {
    return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

} // namespace

TKestobuckupFormSeams DesktopSeams() {
    TKestobuckupFormSeams seams;
    seams.ProgramFolder = ProgramFolder();
    seams.Now = NowLocal;
    seams.ShowMessage = [](QWidget* parent, const QString& caption, const QString& text) {
        ShowChineseMessage(parent, caption, text);
    };
    seams.OpenInEditor = [](const std::string& fileName) { OpenInTextEditor(fileName); };
    return seams;
}

TKestobuckupForm::TKestobuckupForm(TKestobuckupFormSeams seams, QWidget* parent)
    : QWidget(parent), seams_(std::move(seams)) {
    CreateControls();
    MyDump1_.SetConnection(&bdatabase_);
    MyDump1_.OnBackupProgress = [this](TDADump&, const std::string& objectName, int objectNum,
                                       int objectCount, int percent) {
        MyDump1BackupProgress(objectName, objectNum, objectCount, percent);
    };
    FormCreate();
}

TKestobuckupForm::~TKestobuckupForm() {
    FormDestroy();
}

void TKestobuckupForm::CreateControls() {
    setObjectName(QStringLiteral("KestobuckupForm"));
    setWindowTitle(kApplicationTitle);
    setFont(WindowFont());
    move(62, 81);
    resize(607, 440);

    Label8 = NewLabel(this, "Label8", QStringLiteral("要备份的数据库："), 8, 24);
    Label9 = NewLabel(this, "Label9", QString(), 8, 48);
    MakeProminent(Label9, QColor(0x00, 0x80, 0x80));
    BitBtn1 = Place(new QPushButton(QStringLiteral("执行备份"), this), "BitBtn1", 136, 16, 161, 25);
    Label7 = NewLabel(this, "Label7", QStringLiteral("自动备份时间是:"), 312, 24);
    Edit2 = Place(new QLineEdit(this), "Edit2", 427, 20, 100, 23);
    Label10 = NewLabel(this, "Label10", QStringLiteral("可以修改"), 430, 3);
    Label11 = NewLabel(this, "Label11", QStringLiteral("当前时间:"), 356, 48);
    Label6 = NewLabel(this, "Label6", QString(), 428, 48);
    MakeProminent(Label6, Qt::red);
    Label5 = NewLabel(this, "Label5", QStringLiteral("正在备份表"), 136, 48);
    Label1 = NewLabel(this, "Label1", QStringLiteral("表"), 136, 64);
    ProgressBar1 = Place(new QProgressBar(this), "ProgressBar1", 135, 83, 395, 17);
    Label2 = NewLabel(this, "Label2", QStringLiteral("备份表的进度"), 136, 111);
    ProgressBar2 = Place(new QProgressBar(this), "ProgressBar2", 135, 131, 395, 17);
    ProgressBar2->setRange(0, 100);
    Label12 = NewLabel(this, "Label12", QString(), 136, 154);
    Label12->setMaximumWidth(width() - 136 - 8); // a long server message stays inside the window
    for (QProgressBar* bar : {ProgressBar1, ProgressBar2}) {
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    Label3 = NewLabel(this, "Label3", QStringLiteral("文件位置"), 8, 176);
    DirectoryListBox1 = Place(new TFolderListBox(this), "DirectoryListBox1", 8, 200, 145, 154);
    Label4 = NewLabel(this, "Label4", QStringLiteral("已备份的文件"), 176, 176);
    FileListBox1 = Place(new TFileListBox(this), "FileListBox1", 176, 200, 249, 129);
    Edit1 = Place(new QLineEdit(this), "Edit1", 176, 332, 177, 23);
    BitBtn2 = Place(new QPushButton(QStringLiteral("删除文件"), this), "BitBtn2", 352, 331, 73, 25);

    FileListBox1->SetMask(QStringLiteral("*.sql"));
    FileListBox1->SetFileEdit(Edit1);
    DirectoryListBox1->SetFileList(FileListBox1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    connect(Timer1, &QTimer::timeout, this, &TKestobuckupForm::Timer1Timer);
    connect(BitBtn1, &QPushButton::clicked, this, &TKestobuckupForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TKestobuckupForm::BitBtn2Click);
    Edit2->installEventFilter(this);
}

QString TKestobuckupForm::SettingsFileName() const {
    return QString::fromStdString(kesto::SettingsFileName(seams_.ProgramFolder));
}

void TKestobuckupForm::FormCreate() {
    DirectoryListBox1->SetFolder(QString::fromStdString(seams_.ProgramFolder));
    settings_ = std::make_unique<TIniFile>(kesto::SettingsFileName(seams_.ProgramFolder));
    TSentrelSettings settings = ReadSentrelSettings(*settings_);
    sentrelSettings_ = settings;
    FileListBox1->SetMask(QString::fromStdString(BackupFileMask(BackupCompression(settings.Compress))));
    ApplyConnectionSettings(settings, bdatabase_);
    ApplyDumpSettings(settings, MyDump1_);
    SetLabelText(Label9, QString::fromStdString(bdatabase_.Database()));
    Edit2->setText(QString::fromStdString(settings.BackupTime));
    try {
        bdatabase_.Open();
    } catch (const std::exception&) {
        if (!bdatabase_.Connected()) {
            FailLogin();
            return;
        }
    }
    // The clock starts only once logged in: a tick during the login message could otherwise
    // start a backup on a connection that is known to fail. A set time already past at start is
    // due tomorrow: whether today's backup ran before the program started is not known here.
    schedule_.Due(Edit2->text().toStdString(), seams_.Now());
    Timer1->start();
}

void TKestobuckupForm::FailLogin() {
    loginFailed_ = true;
    seams_.ShowMessage(this, QStringLiteral("登录消息"), QStringLiteral("登录失败，按任意键退出！"));
    std::string settingsFile = settings_->FileName();
    settings_.reset(); // freed without writing: the operator is to fix the file first
    seams_.OpenInEditor(settingsFile);
}

void TKestobuckupForm::FormDestroy() {
    if (!settings_) return;
    try {
        WriteBackupTime(*settings_, Edit2->text().toStdString());
    } catch (...) {
        // The program is ending; a time that cannot be saved is not worth keeping it open.
    }
    settings_.reset();
}

void TKestobuckupForm::Timer1Timer() {
    const TDateTime now = seams_.Now();
    SetLabelText(Label6, QString::fromStdString(FormatDateTime("hh:mm:ss", now)));
    if (!schedule_.Due(Edit2->text().toStdString(), now)) return;
    schedule_.Started(now); // a failed backup is reported, not retried every second
    RunBackup();
}

void TKestobuckupForm::BitBtn1Click() {
    RunBackup();
}

void TKestobuckupForm::RunBackup() {
    // With the timer off a tick can never start a second backup while this one runs.
    Timer1->stop();
    BitBtn1->setEnabled(false);
    QCoreApplication::processEvents();
    const TBackupOutcome outcome =
        BackUpDatabase(bdatabase_, MyDump1_, sentrelSettings_, seams_.ProgramFolder, seams_.Now);
    if (outcome.Succeeded) QThread::msleep(200);
    SetLabelText(Label12, outcome.Succeeded
                              ? QStringLiteral("上次备份成功")
                              : QStringLiteral("上次备份失败：") + QString::fromStdString(outcome.Message));
    EnableBackup();
    if (!outcome.Succeeded) HandleException(Error(outcome.Message));
}

void TKestobuckupForm::EnableBackup() {
    Timer1->start();
    BitBtn1->setEnabled(true);
}

void TKestobuckupForm::MyDump1BackupProgress(const std::string& objectName, int objectNum, int objectCount,
                                             int percent) {
    // The dump runs inside a click or timer handler and no event is processed until it ends,
    // so whatever should show must be drawn here and now.
    if (ProgressBar1->maximum() != objectCount) ProgressBar1->setMaximum(objectCount);
    ProgressBar1->setValue(objectNum);
    QString name = QString::fromStdString(objectName);
    bool nameChanged = Label1->text() != name;
    if (nameChanged) SetLabelText(Label1, name);
    ProgressBar2->setValue(percent);
    if (nameChanged) Label1->repaint();
}

bool TKestobuckupForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit2 && event->type() == QEvent::FocusOut &&
        LeavesForAnotherControl(*static_cast<QFocusEvent*>(event)))
        Edit2Exit();
    return QWidget::eventFilter(watched, event);
}

void TKestobuckupForm::Edit2Exit() {
    if (TryStrToTime(Edit2->text().toStdString())) return;
    seams_.ShowMessage(this, kApplicationTitle, Edit2->text() + QStringLiteral("不是时间格式，请重输..."));
    Edit2->setFocus();
}

void TKestobuckupForm::BitBtn2Click() {
    // The name is relative to the folder the lists show; a failure is silent by design, since
    // the operator sees at once in the list whether the file is gone.
    // unlink, not a general remove: a folder's name in the box must never delete the folder.
    ::unlink(QDir(FileListBox1->Folder()).filePath(Edit1->text()).toStdString().c_str());
}

} // namespace kesto
