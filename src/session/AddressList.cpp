/*
 * Converts address lists between a file's text and the line-feed form held in memory, and prepares
 * them for a run. The encoding found on reading is returned with the text, so the caller can hand
 * it back on writing.
 */
#include "session/AddressList.h"

#include "register/RegisterApi.h"
#include "session/RunLog.h"

namespace {
const QString kLineBreak = QStringLiteral("\r\n");
}  // namespace

#ifdef _WIN32
const TTextEncoding kNewAddressFileEncoding = TTextEncoding::Utf8WithMark;
const QString kNewAddressFileLineEnd = QStringLiteral("\r\n");
#else
const TTextEncoding kNewAddressFileEncoding = TTextEncoding::DefaultCodePage;
const QString kNewAddressFileLineEnd = QStringLiteral("\n");
#endif

TAddressFile readAddressFile(const QString& path) {
    const TTextFileContent content = readTextFile(path);
    QString text = content.text;
    // The pair goes first: if single CRs were replaced before it, one CR LF would become two line
    // breaks.
    text.replace(kLineBreak, QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return {text, content.encoding};
}

void writeAddressFile(const QString& path, const QString& listText, TTextEncoding encoding) {
    QString text = listText;
    // Expects bare LF: a CR LF already in the text would come out as CR CR LF.
    text.replace(QLatin1Char('\n'), kLineBreak);
    writeTextFile(path, text, encoding);
}

QStringList addressLines(const QString& listText) { return splitLines(documentPlainText(listText)); }

bool namesAnAddress(const QString& listText) { return listText.contains(QStringLiteral("://")); }

QString noAddressHint(const QString& baseUrl) {
    return QStringLiteral("Задайте ссылку на страницу со списком организаций!\nПример: ") +
           sroMemberListPageAddress(baseUrl, QStringLiteral("78"));
}
