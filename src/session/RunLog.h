#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The run's log as the window and the console program both keep it: the lines
// a front end adds around the run's own reports, and the log file's form.

// A line of the log: the time, ": " and the text.
QString stampedLogLine(const QString& text);

// The log's first lines: the start, then every address line as it is.
QStringList runStartingLogLines(const QStringList& addressLines);

// The log's last line.
QString runFinishedLogLine();

// The log file's name: the tick count at the end of the run, as a signed number.
QString logFileName(qint32 tick);

// Takes the log file's name for a run's log in the folder (with its trailing
// separator): logFileName(tick), or the next number whose name is free, made
// as an empty file so that nobody else takes it meanwhile. The run's saves
// then replace that file. A file of an earlier run is never replaced, though
// the tick count starts again at every boot. Throws TFailure.
QString takeLogFile(const QString& folder, qint32 tick);

// Text as a text document's plain text gives it back, which is what the
// window's log memo holds: line and paragraph separators become line breaks,
// no-break spaces plain ones.
QString documentPlainText(QString text);

// The log file's form of a plain text: each of its lines (ended by CR LF, CR
// or LF; a final line end adds no line) followed by CR LF, in the platform's
// default 8-bit code page, without a byte-order mark.
QByteArray logFileBytes(const QString& plainText);
