#pragma once
// A framed, captioned group of radio buttons laid out in columns, one of them chosen: the
// operator picks one of a few fixed items.

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace kesto::tabellor {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);

    // The index of the chosen item; -1 when none is.
    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const;

  signals:
    // The operator's choice, or a program's, moved to another item.
    void Changed(int itemIndex);

  private:
    QButtonGroup* buttons_;
};

} // namespace kesto::tabellor
