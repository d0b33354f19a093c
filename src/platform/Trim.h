#pragma once

#include <QByteArray>
#include <QString>

// Removes every character of code 32 or below from both ends: blanks, line
// ends and the other control characters a pasted or served text may carry.
QString Trim(const QString& text);
QByteArray Trim(const QByteArray& bytes);
