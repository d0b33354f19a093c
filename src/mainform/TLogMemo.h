#pragma once

#include "session/TLogStore.h"

#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>

// The window's log (LogsMemo). A text document is heavy per line, and a run
// over tens of thousands of members would grow it without bound, every save
// copying it again. So the memo shows the newest lines only; older lines leave it
// for a store already in the log file's form (lines ended by CR LF, in the
// platform's default 8-bit code page), and the saved log is that store
// followed by what the memo holds then, the user's edits included: the same
// file as if the memo had kept every line.
//
// UI thread only. Lines must be added through appendLine() and the log
// emptied through clearLog(), or the store does not follow.
class TLogMemo final : public QPlainTextEdit {
    Q_OBJECT

public:
    // About a thousand members' worth of a run.
    static constexpr int kShownLines = 1000;
    // Lines leave the memo in batches, which costs less than one at a time;
    // so the memo holds up to this many lines more.
    static constexpr int kLinesStoredAtOnce = 100;

    explicit TLogMemo(QWidget* parent = nullptr);

    // Appends text as a new line at the end (line breaks in it make more
    // lines), as appendPlainText() does; once the memo holds more than
    // kShownLines + kLinesStoredAtOnce lines, the oldest lines beyond
    // kShownLines move to the store.
    void appendLine(const QString& text);

    // Empties the memo and the store.
    void clearLog();

    // Replaces the file with the whole log: each line followed by CR LF, in
    // the platform's default 8-bit code page; then the note's lines, when
    // there is a note, which the memo itself does not take. Throws TFailure.
    void saveLog(const QString& path, const QString& note = {}) const;

    // The whole log as saveLog() writes it.
    QByteArray savedForm() const;

private:
    void storeOldestLines(int count);
    QByteArray shownLinesSavedForm() const;

    TLogStore m_stored;
};
