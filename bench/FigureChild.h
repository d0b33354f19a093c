#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>

// The "name=value" words a figure's child process printed on stdout.
using TChildValues = std::map<QString, double>;

// Starts this program again with the arguments (its child switch first),
// waits for it and reads back what it printed. Throws std::runtime_error
// ("<what> failed") when it fails or outlasts the timeout.
TChildValues runFigureChild(const QStringList& arguments, const QString& what, int timeoutMilliseconds,
                            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
