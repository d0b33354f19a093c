#include "mainform/TLogMemo.h"

#include "platform/CodePages.h"
#include "platform/TFailure.h"
#include "platform/TextFile.h"

#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr qsizetype kStorePieceBytes = 64 * 1024;

// A line of the memo as QTextDocument::toPlainText() gives it: line separators
// become line breaks and no-break spaces plain ones.
void appendAsPlainText(QString& text, const QString& line) {
    const qsizetype start = text.size();
    text += line;
    for (qsizetype index = start; index < text.size(); ++index) {
        QChar& character = text[index];
        switch (character.unicode()) {
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
            character = QLatin1Char('\n');
            break;
        case QChar::Nbsp:
            character = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
}

// The saved form of a text: each of its lines followed by CR LF, in the
// platform's default 8-bit code page.
QByteArray savedLines(const QString& text) {
    QString lines = splitLines(text).join(QStringLiteral("\r\n"));
    lines += QStringLiteral("\r\n");
    const std::string bytes = encodeDefaultCodePage(
        std::u16string_view(reinterpret_cast<const char16_t*>(lines.utf16()), static_cast<std::size_t>(lines.size())));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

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
    m_storedPieces.clear();
}

// Every line, the last one included, ends with a line break; so the lines
// stored and the lines still shown join without a seam.
void TLogMemo::storeOldestLines(int count) {
    QTextBlock block = document()->firstBlock();
    QString text;
    for (int index = 0; index < count && block.isValid(); ++index) {
        appendAsPlainText(text, block.text());
        text += QLatin1Char('\n');
        block = block.next();
    }
    const QByteArray lines = savedLines(text);
    for (qsizetype taken = 0; taken < lines.size();) {
        if (m_storedPieces.empty() || m_storedPieces.back().size() == kStorePieceBytes) {
            m_storedPieces.emplace_back();
            m_storedPieces.back().reserve(kStorePieceBytes);
        }
        QByteArray& piece = m_storedPieces.back();
        const qsizetype length = std::min(kStorePieceBytes - piece.size(), lines.size() - taken);
        piece.append(lines.constData() + taken, length);
        taken += length;
    }

    QTextCursor cursor(document());
    cursor.setPosition(block.isValid() ? block.position() : document()->characterCount() - 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

QByteArray TLogMemo::shownLinesSavedForm() const {
    const QString shown = toPlainText();
    // An empty memo after stored lines is the whole log's empty last line,
    // which adds no line of its own.
    if (shown.isEmpty() && !m_storedPieces.empty())
        return {};
    return savedLines(shown);
}

QByteArray TLogMemo::savedForm() const {
    QByteArray whole;
    for (const QByteArray& piece : m_storedPieces)
        whole += piece;
    return whole + shownLinesSavedForm();
}

void TLogMemo::saveLog(const QString& path) const {
    const QByteArray shownLines = shownLinesSavedForm();
    // A save file replaces the old one only once the new text is whole on disk.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    for (const QByteArray& piece : m_storedPieces)
        written = written && file.write(piece) == piece.size();
    if (!written || file.write(shownLines) != shownLines.size() || !file.commit())
        throw TFailure(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}
