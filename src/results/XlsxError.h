#pragma once

#include <QString>

// What went wrong, in the log's language, for a libxlsxwriter error code;
// file errors carry the system's reason.
QString xlsxErrorText(int error, const QString& path);
