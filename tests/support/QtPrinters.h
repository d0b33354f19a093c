/*
 * Streams Qt text in double quotes through PrintTo overloads that GoogleTest picks up by name.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable GoogleTest failure messages for Qt's text types.
inline void PrintTo(const QString& text, std::ostream* stream) { *stream << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* stream) { *stream << '"' << bytes.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* stream) {
    *stream << '[';
    // Puts each entry on its own line; an empty list gives two brackets.
    for (const QString& text : list) {
        *stream << "\n  \"" << text.toStdString() << '"';
    }
    *stream << "\n]";
}
