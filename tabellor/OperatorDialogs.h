#pragma once
// Everything the manager window asks the operator or tells them in a separate window: message
// and input boxes, the file dialogs, and ending the program. The desktop answers with real
// Chinese dialogs; tests answer in their place.

#include <QString>

class QWidget;

namespace kesto::tabellor {

class TOperatorDialogs {
  public:
    virtual ~TOperatorDialogs() = default;

    // A message with one "确定" button, captioned with the application's title.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // A one-line input box with "确定" and "取消"; cancelling yields the empty text.
    virtual QString InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                             const QString& defaultText) = 0;
    // The file the operator chose, or the empty text when they cancelled. Neither dialog adds a
    // suffix, asks before replacing a file or insists that the file exists.
    virtual QString SaveFileName(QWidget* parent, const QString& nameFilter) = 0;
    virtual QString OpenFileName(QWidget* parent, const QString& nameFilter) = 0;
    // Closes the window and with it the program.
    virtual void CloseProgram(QWidget* window) = 0;
};

} // namespace kesto::tabellor
