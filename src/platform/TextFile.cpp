/*
 * Turns files into text and back, carrying the encoding along so that a file can be rewritten in
 * the form it was found. Reading picks the encoding from the first bytes and returns it beside the
 * text; writing takes that value, builds all the bytes first and then swaps the file in one step.
 * Line splitting is separate and works on text already decoded. Failures to open, read or write
 * surface as TFailure.
 */
#include "platform/TextFile.h"

#include "platform/CodePages.h"
#include "platform/FileFailure.h"
#include "platform/TFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LeMark("\xFF\xFE", 2);
const QByteArray kUtf16BeMark("\xFE\xFF", 2);

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// The encoder writes no byte-order mark unless asked by a flag, so encodeText() puts the mark in
// front itself.
QByteArray encodeWith(QStringConverter::Encoding encoding, const QString& text) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}
}  // namespace

TTextFileContent readTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The system's own words for a missing file are English; this case is common enough to say it plainly.
        if (!QFileInfo::exists(path))
            throw TFailure(QStringLiteral("Файл %1 не найден").arg(path));
        throw TFailure(QStringLiteral("Не удалось открыть файл %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own: it returns what it got, perhaps nothing. Without
    // this check a broken read would pass for a short or empty file.
    if (file.error() != QFileDevice::NoError) {
        throw TFailure(QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, file.errorString()));
    }
    const QByteArrayView view(bytes);
    // No mark is the beginning of another, so the order of the three tests is free. The mark is
    // cut off before decoding and lives on only in the returned encoding; a file holding just a
    // mark gives empty text.
    if (bytes.startsWith(kUtf8Mark)) {
        return {decodeWith(QStringConverter::Utf8, view.sliced(kUtf8Mark.size())), TTextEncoding::Utf8WithMark};
    }
    if (bytes.startsWith(kUtf16LeMark)) {
        return {decodeWith(QStringConverter::Utf16LE, view.sliced(kUtf16LeMark.size())), TTextEncoding::Utf16LeWithMark};
    }
    if (bytes.startsWith(kUtf16BeMark)) {
        return {decodeWith(QStringConverter::Utf16BE, view.sliced(kUtf16BeMark.size())), TTextEncoding::Utf16BeWithMark};
    }
    // An empty file and UTF-8 without a mark end up here too.
    const std::u16string text = decodeDefaultCodePage(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return {QString::fromStdU16String(text), TTextEncoding::DefaultCodePage};
}

QByteArray encodeText(const QString& text, TTextEncoding encoding) {
    switch (encoding) {
    case TTextEncoding::Utf8WithMark:
        return kUtf8Mark + encodeWith(QStringConverter::Utf8, text);
    case TTextEncoding::Utf16LeWithMark:
        return kUtf16LeMark + encodeWith(QStringConverter::Utf16LE, text);
    case TTextEncoding::Utf16BeWithMark:
        return kUtf16BeMark + encodeWith(QStringConverter::Utf16BE, text);
    case TTextEncoding::DefaultCodePage:
        break;
    }
    const std::string encoded = encodeDefaultCodePage(text.toStdU16String());
    return QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size()));
}

void writeTextFile(const QString& path, const QString& text, TTextEncoding encoding) {
    const QByteArray bytes = encodeText(text, encoding);
    // A save file replaces the old one only once the new text is whole on disk.
    QSaveFile file(path);
    // The steps run left to right and stop at the first failure, a short write included. Without a
    // successful commit() the save file drops its temporary data and the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // The system's error first: building the text may call it again.
        TFileError error = TFileError::last();
        error.systemText = file.errorString();
        throw TFailure(fileFailureMessage(QStringLiteral("Не удалось записать файл %1").arg(path), error, path));
    }
}

// For "a\r\nb\n" the CR at 1 yields "a" and moves start to 3, the LF at 4 yields "b" and moves
// start to 5, the length, so nothing is left over. Two line ends in a row yield an empty line.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype length = text.size();
    qsizetype position = 0;
    while (position < length) {
        const QChar character = text.at(position);
        if (character == QLatin1Char('\r') || character == QLatin1Char('\n')) {
            lines.append(text.mid(start, position - start));
            // CR LF counts as one end; without this skip the LF would add an empty line.
            if (character == QLatin1Char('\r') && position + 1 < length && text.at(position + 1) == QLatin1Char('\n')) {
                ++position;
            }
            start = position + 1;
        }
        ++position;
    }
    if (start < length) {
        lines.append(text.mid(start));
    }
    return lines;
}
