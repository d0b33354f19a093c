#pragma once

#include <QString>

// A spreadsheet runs a cell that starts with "=", "+", "-" or "@" as a
// formula, so a register's text could run in the user's spreadsheet. Such a
// cell gets an apostrophe in front in the results file, which keeps it text;
// phone numbers ("+7 (495) …"), negative numbers and a lone "-" stay as they
// are.
QString guardFormula(const QString& field);

// The field as it was before guardFormula: the apostrophe comes off exactly
// where guardFormula would have put it. A text that itself began with an
// apostrophe before such a character reads the same as a guarded one; the
// file cannot tell the two apart.
QString unguardFormula(const QString& cell);
