#include "mainform/TLogMemo.h"

#include "session/RunLog.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

TLogMemo::TLogMemo(QWidget* parent) : QPlainTextEdit(parent) {
    // An undo history would keep every line that left the memo alive.
    setUndoRedoEnabled(false);
}

void TLogMemo::appendLine(const QString& text) {
    appendPlainText(text);
    const int lineCount = document()->blockCount();
    if (lineCount > kShownLines + kLinesStoredAtOnce)
        storeOldestLines(lineCount - kShownLines);
}

void TLogMemo::clearLog() {
    clear();
    m_stored.clear();
}

// The lines stored and the lines still shown join without a seam: the store
// ends every line it takes with a line break, the last one included.
void TLogMemo::storeOldestLines(int count) {
    QTextBlock block = document()->firstBlock();
    QStringList lines;
    for (int index = 0; index < count && block.isValid(); ++index) {
        lines.append(block.text());
        block = block.next();
    }
    m_stored.appendLine(lines.join(QLatin1Char('\n')));

    QTextCursor cursor(document());
    cursor.setPosition(block.isValid() ? block.position() : document()->characterCount() - 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

QByteArray TLogMemo::shownLinesSavedForm() const {
    const QString shown = toPlainText();
    // An empty memo after stored lines is the whole log's empty last line,
    // which adds no line of its own.
    if (shown.isEmpty() && !m_stored.isEmpty())
        return {};
    return logFileBytes(shown);
}

QByteArray TLogMemo::savedForm() const { return m_stored.bytes() + shownLinesSavedForm(); }

void TLogMemo::saveLog(const QString& path, const QString& note) const {
    m_stored.save(path, note.isEmpty() ? shownLinesSavedForm() : shownLinesSavedForm() + logFileBytes(note));
}
