#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A results file read back the strict way: every line ends with CR LF and
// holds ten fields, each enclosed in double quotes ("" inside a field stands
// for one quote), joined by ";". Fields stay Windows-1251 bytes.
class TResultsCsv {
public:
    using TRow = QList<QByteArray>;

    enum class TLastLine {
        // The file ends with the last line's CR LF.
        Complete,
        // The last line may lack its line end (the program died between the
        // row and its line end), but nothing else.
        MayLackLineEnd,
    };

    static TResultsCsv read(const QString& path, TLastLine lastLine = TLastLine::Complete);
    static TResultsCsv parse(const QByteArray& bytes, TLastLine lastLine = TLastLine::Complete);

    // Empty when the whole file is valid, else the first problem found.
    const QString& problem() const { return m_problem; }
    bool isValid() const { return m_problem.isEmpty(); }

    // The header included.
    const QList<TRow>& lines() const { return m_lines; }
    // How many rows (after the header) have this text as their last field.
    int rowsWithLink(const QString& link) const;

private:
    QString m_problem;
    QList<TRow> m_lines;
};
