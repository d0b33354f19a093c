#pragma once

#include <QString>
#include <QStringList>

// Text files the user may edit by hand ("urls.txt", "skip.txt") and the log
// files: a byte-order mark names the encoding, else the default 8-bit code page.
enum class TTextEncoding { DefaultCodePage, Utf8WithMark, Utf16LeWithMark, Utf16BeWithMark };

struct TTextFileContent {
    QString text;
    TTextEncoding encoding = TTextEncoding::DefaultCodePage;
};

// Throws TFailure when the file cannot be read.
TTextFileContent readTextFile(const QString& path);

// Replaces the file with encodeText()'s bytes. Throws TFailure.
void writeTextFile(const QString& path, const QString& text, TTextEncoding encoding);

// The text's bytes in the encoding, its mark first.
QByteArray encodeText(const QString& text, TTextEncoding encoding);

// Lines ended by CR LF, a lone CR or a lone LF; a final line end adds no line.
QStringList splitLines(const QString& text);
