#include "tabellor/PasswordEdit.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace kesto::tabellor {
namespace {

// Qt's styles draw a dot for every hidden character; the operator knows the asterisk.
class AsteriskPasswordStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void HideTextBehindAsterisks(QLineEdit* edit) {
    auto* style = new AsteriskPasswordStyle;
    style->setParent(edit); // a widget does not own the style it is given
    edit->setStyle(style);
    edit->setEchoMode(QLineEdit::Password);
}

} // namespace kesto::tabellor
