#pragma once

#include <QByteArray>

// A spreadsheet runs a cell that starts with "=", "+", "-", "@", a tab or a
// CR as a formula (or a DDE call: -2+cmd|' /C calc'!A0), so a register's
// text could run in the user's spreadsheet. Such a cell gets an apostrophe
// in front in the results file, which keeps it text. A leading "+" or "-"
// passes only where the text cannot run: a number or phone numbers (digits,
// blanks and + - ( ) . ,), perhaps with an extension («доб. 123»).
//
// Both work on a field's Windows-1251 bytes, what the file holds: the code
// page's best fit makes "=" of "＝" and "-" of "═", so a check on the text
// before it would let them through.
//
// A text that itself begins with apostrophes before what would be guarded
// gets one more, so that every field reads back exactly as it was written.
QByteArray guardFormula(const QByteArray& field);

// The field as it was before guardFormula: one apostrophe comes off where
// guardFormula would have put it, or where the earlier rule did (which
// guarded "+" and "-" unless a digit, a blank or "(" followed, and nothing
// that best-fits to them).
QByteArray unguardFormula(const QByteArray& cell);
