#pragma once

#include <QString>

class QWidget;

enum class TMessageIcon { None, Error, Warning };

// A modal box with an OK button, owned by the given window (or none). Lines of
// the text are separated by CR LF. Returns when the user has closed it.
void showMessageBox(QWidget* owner, const QString& caption, const QString& text, TMessageIcon icon);

// A modal question with «Да» and «Нет»; true for «Да». «Нет» is the default
// and closing the box answers it: Enter pressed by habit changes nothing.
bool askYesNo(QWidget* owner, const QString& caption, const QString& text);
