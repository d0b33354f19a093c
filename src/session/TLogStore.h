#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A log held in its file's form (logFileBytes), ready to be saved. The window's
// log memo keeps the lines that have left it here; the console program keeps
// the whole log here. Not thread-safe.
class TLogStore {
public:
    // Appends text as a new line at the end, as the log memo's appendLine()
    // does: line breaks in it make more lines, and the text is taken as the
    // memo's plain text gives it back (documentPlainText).
    void appendLine(const QString& text);

    void clear() { m_pieces.clear(); }
    bool isEmpty() const { return m_pieces.empty(); }

    // The stored lines as the file holds them.
    QByteArray bytes() const;

    // Replaces the file with the stored lines followed by tail, once the new
    // text is whole on disk. Throws TFailure.
    void save(const QString& path, const QByteArray& tail = {}) const;

private:
    // In pieces of a fixed size: one growing array would leave a trail of
    // freed, smaller copies of itself in the heap.
    std::vector<QByteArray> m_pieces;
};
