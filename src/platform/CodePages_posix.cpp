#include "platform/CodePages.h"

#include <QString>
#include <QStringView>

// A lone surrogate becomes "?"; invalid bytes become U+FFFD, one for each
// byte that cannot start or continue a character.
std::string encodeDefaultCodePage(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toUtf8().toStdString();
}

std::u16string decodeDefaultCodePage(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdU16String();
}
