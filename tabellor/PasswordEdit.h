#pragma once
// An edit box that hides what is typed behind one "*" per character.

class QLineEdit;

namespace kesto::tabellor {

void HideTextBehindAsterisks(QLineEdit* edit);

} // namespace kesto::tabellor
