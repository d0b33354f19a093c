#pragma once

#include <QString>

class QWidget;

enum class TMessageIcon { None, Error, Warning };

// A modal box with an OK button, owned by the given window (or none). Lines of
// the text are separated by CR LF. Returns when the user has closed it.
void showMessageBox(QWidget* owner, const QString& caption, const QString& text, TMessageIcon icon);

// The answer Enter gives to a question.
enum class TDefaultAnswer { Yes, No };

// A modal question with «Да» and «Нет»; true for «Да». Enter gives the
// default answer; closing the box answers «Нет».
bool askYesNo(QWidget* owner, const QString& caption, const QString& text, TDefaultAnswer defaultAnswer);
