// The controls of the manager window: names, captions, places, defaults and selection modes.

#include "desktop/ChineseDesktop.h"
#include "tabellor/RadioGroup.h"
#include "tests/tabellor/FormFixture.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace kesto::tabellor::test {
namespace {

// One expected control: its object name, its parent's object name, its text, and its geometry
// relative to that parent.
struct ControlCase {
    const char* name;
    const char* parent;
    const char* text; // caption, title or edit text; nullptr for lists
    int left, top, width, height;
};

// Looks up each control by object name, then checks its parent and geometry, and its text
// according to its kind.
TEST_F(TabellorForm, HasEveryControlWithItsTextInItsPlace) {
    TForm1& form = MakeForm();
    const ControlCase controls[] = {
        {"grpConnection", "Form1", "连接属性", 8, 8, 233, 233},
        {"edtServer", "grpConnection", "127.0.0.1", 24, 40, 177, 21},
        {"edtPort", "grpConnection", "3306", 24, 80, 177, 21},
        {"edtUserName", "grpConnection", "root", 24, 112, 177, 21},
        {"edtPwd", "grpConnection", "8254", 24, 144, 177, 21},
        {"btnConnection", "grpConnection", "连接", 64, 184, 89, 25},
        {"grpDatabases", "Form1", "数据库操作", 248, 8, 217, 233},
        {"lstDatabases", "grpDatabases", nullptr, 8, 16, 201, 169},
        {"btn2", "grpDatabases", "创建数据库", 10, 201, 95, 25},
        {"btnRecover", "grpDatabases", "恢复", 113, 201, 96, 25},
        {"grpTables", "Form1", "数据表操作", 480, 8, 193, 233},
        {"lstTables", "grpTables", nullptr, 8, 24, 169, 137},
        {"rgOption", "grpTables", "选择", 16, 160, 161, 33},
        {"btn1", "grpTables", "备份", 40, 200, 121, 25},
    };
    for (const ControlCase& c : controls) {
        SCOPED_TRACE(c.name);
        // findChild searches recursively, so controls inside the groups are found too.
        auto* control = form.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget()->objectName(), c.parent);
        EXPECT_EQ(control->geometry(), QRect(c.left, c.top, c.width, c.height));
        // A control of none of the checked kinds has only its parent and geometry compared.
        if (auto* group = qobject_cast<QGroupBox*>(control)) {
            EXPECT_EQ(group->title(), c.text);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            EXPECT_EQ(edit->text(), c.text);
        }
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text(), c.text);
        }
        if (auto* list = qobject_cast<QListWidget*>(control)) {
            EXPECT_EQ(list->count(), 0);
        }
    }
    EXPECT_EQ(form.windowTitle(), "Tabellor");
    // pos is the outer corner including the frame, while size is the client area.
    EXPECT_EQ(form.pos(), QPoint(233, 238)); // the outer corner, frame included
    EXPECT_EQ(form.size(), QSize(691, 283));
    EXPECT_EQ(form.font().family(), "宋体");
    // The password box shows one mask character per character of the default "8254".
    EXPECT_EQ(form.edtPwd->displayText(), "****");
    EXPECT_EQ(form.lstDatabases->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(form.lstTables->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_EQ(form.rgOption->Button(0)->text(), "部分表");
    EXPECT_EQ(form.rgOption->Button(1)->text(), "全部表");
    // Index 1 means the second item is preselected.
    EXPECT_EQ(form.rgOption->ItemIndex(), 1);
    // Two columns: the items side by side, both inside the group's frame.
    EXPECT_EQ(form.rgOption->Button(0)->y(), form.rgOption->Button(1)->y());
    EXPECT_LT(form.rgOption->Button(0)->x(), form.rgOption->Button(1)->x());
    for (int i : {0, 1}) {
        EXPECT_TRUE(form.rgOption->rect().contains(form.rgOption->Button(i)->geometry())) << i;
    }
    // The window starts unconnected, and the dump component works on the window's own connection
    // object.
    EXPECT_FALSE(form.MyConnection1().Connected());
    EXPECT_EQ(form.MyDump1().Connection(), &form.MyConnection1());
}

// Every character of these texts must have a glyph in the window font; a missing glyph fails the
// check for that whole text.
TEST_F(TabellorForm, ChineseTextsHaveGlyphsInTheWindowFont) {
    TForm1& form = MakeForm();
    QFontMetrics metrics(form.font());
    for (QString text : {QStringLiteral("连接出错，请检查网络或填写是否正确！"),
                         QStringLiteral("单击OK备份，请不要关闭程序，以免弄坏数据！"),
                         QStringLiteral("数库库名称部分表全部表恢复创建数据库")})
        for (QChar c : text)
            EXPECT_TRUE(metrics.inFont(c)) << text.toStdString();
}

} // namespace
} // namespace kesto::tabellor::test
