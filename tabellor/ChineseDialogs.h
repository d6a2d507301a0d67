#pragma once
// The operator's dialogs as a Chinese desktop shows them: Chinese buttons and captions, in the
// font of the window that asks.

#include "tabellor/OperatorDialogs.h"

namespace kesto::tabellor {

class TChineseDialogs : public TOperatorDialogs {
  public:
    void ShowMessage(QWidget* parent, const QString& text) override;
    QString InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                     const QString& defaultText) override;
    QString SaveFileName(QWidget* parent, const QString& nameFilter) override;
    QString OpenFileName(QWidget* parent, const QString& nameFilter) override;
    void CloseProgram(QWidget* window) override;
};

} // namespace kesto::tabellor
