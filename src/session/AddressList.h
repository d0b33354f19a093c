#pragma once

#include "platform/TextFile.h"

#include <QString>
#include <QStringList>

// The address list: one SRO member-list page address a line, as the
// window's list holds it, urls.txt keeps it between uses of the program, and
// the console reads it from a file or its arguments.

// urls.txt as the window's list shows it, and the encoding to write it back in.
struct TAddressFile {
    QString text;
    TTextEncoding encoding = TTextEncoding::DefaultCodePage;
};

// Every kind of line end becomes a line break of the list; a final one
// stays, so a file the user has not changed is written back as it was.
// Throws TFailure.
TAddressFile readAddressFile(const QString& path);
// Replaces the file with the list's text, its lines ended by CR LF, in the
// encoding it was read in. Throws TFailure.
void writeAddressFile(const QString& path, const QString& listText, TTextEncoding encoding);

// An address file the program writes anew (`load-links --output`): where a
// byte-order mark names the encoding, UTF-8 with the mark, as Windows
// editors save text; the lines ended as the system ends them.
extern const TTextEncoding kNewAddressFileEncoding;
extern const QString kNewAddressFileLineEnd;

// The lines a run works on, as the window's list gives them back: line and
// paragraph separators break lines, no-break spaces are plain ones.
QStringList addressLines(const QString& listText);

// A run starts only on an address list that holds an address somewhere.
bool namesAnAddress(const QString& listText);

// What the log says instead of starting a run on a list without an address.
QString noAddressHint(const QString& baseUrl);
