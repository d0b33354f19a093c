/*
 * Each appended text becomes log-file bytes at once and is packed into pieces, so a save only
 * writes those pieces in order and then the tail.
 */
#include "session/TLogStore.h"

#include "platform/FileFailure.h"
#include "platform/TFailure.h"
#include "session/RunLog.h"

#include <QSaveFile>

#include <algorithm>

namespace {
constexpr qsizetype kPieceBytes = 64 * 1024;
}  // namespace

void TLogStore::appendLine(const QString& text) {
    // The added line feed keeps a line break at the end of the text: "a\n" is stored as "a" and an
    // empty line.
    const QByteArray lines = logFileBytes(documentPlainText(text) + QLatin1Char('\n'));
    for (qsizetype taken = 0; taken < lines.size();) {
        if (m_pieces.empty() || m_pieces.back().size() == kPieceBytes) {
            m_pieces.emplace_back();
            m_pieces.back().reserve(kPieceBytes);
        }
        QByteArray& piece = m_pieces.back();
        // A line may straddle two pieces: with 65,500 bytes in this one, a line of 100 puts 36
        // here and 64 in the next.
        const qsizetype length = std::min(kPieceBytes - piece.size(), lines.size() - taken);
        piece.append(lines.constData() + taken, length);
        taken += length;
    }
}

QByteArray TLogStore::bytes() const {
    QByteArray whole;
    for (const QByteArray& piece : m_pieces)
        whole += piece;
    return whole;
}

void TLogStore::save(const QString& path, const QByteArray& tail) const {
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    for (const QByteArray& piece : m_pieces)
        written = written && file.write(piece) == piece.size();
    if (!written || file.write(tail) != tail.size() || !file.commit()) {
        TFileError error = TFileError::last();
        error.systemText = file.errorString();
        throw TFailure(fileFailureMessage(QStringLiteral("Не удалось записать файл %1").arg(path), error, path));
    }
}
