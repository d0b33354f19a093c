#pragma once

#include "platform/Trim.h"

#include <QString>

// Removes HTML remnants: sixteen fixed replacements in order (entities, "<br>",
// CR, LF, tab), then every tag from "<" through the next ">" (or to the end
// when no ">" follows). The result is not trimmed.
QString StripHtml(const QString& text);

// Every double quote becomes an apostrophe, so a field cannot break the
// results file's quoting.
QString ReplaceDoubleQuotes(const QString& text);
