#include "register/RegisterApi.h"

#include <QUrl>

QString registerBaseUrl() { return QString::fromLatin1(apiBytes(RegisterBaseUrl)); }

QString sroListAddress(const QString& baseUrl) { return baseUrl + QStringLiteral("/api/sro/list"); }

namespace {
// The id as one path segment: everything but letters, digits and "-._~" is
// percent-encoded (as UTF-8), and a segment of dots alone is encoded too, so
// no id can lead to another address or break the link's field. A numeric id
// stays as it is.
QString pathSegment(const QString& id) {
    QByteArray segment = QUrl::toPercentEncoding(id);
    if (!segment.isEmpty() && segment.count('.') == segment.size())
        segment.replace(".", "%2E");
    return QString::fromLatin1(segment);
}
}  // namespace

QString memberInfoAddress(const QString& baseUrl, const QString& memberId) {
    return baseUrl + QStringLiteral("/api/member/") + pathSegment(memberId) + QStringLiteral("/info");
}

QString memberPageAddress(const QString& baseUrl, const QString& memberId) {
    return baseUrl + QStringLiteral("/member/") + pathSegment(memberId);
}

QString sroMemberListPageAddress(const QString& baseUrl, const QString& sroId) {
    return baseUrl + QStringLiteral("/sro/") + sroId + QStringLiteral("/member/list");
}

QString homePageAddress(const QString& baseUrl) { return baseUrl + QStringLiteral("/"); }

QString rewriteMemberListAddress(const QString& address, const QString& baseUrl) {
    const qsizetype schemeEnd = baseUrl.indexOf(QStringLiteral("://"));
    const QString host = schemeEnd < 0 ? baseUrl : baseUrl.mid(schemeEnd + 3);
    QString rewritten = address;
    return rewritten.replace(host + QStringLiteral("/sro/"), host + QStringLiteral("/api/sro/"), Qt::CaseSensitive);
}

QByteArray listRequestBody(int page, TListPageSize pageSize) {
    const QByteArray tail = pageSize == TListPageSize::Members ? QByteArrayLiteral(R"(,"pageCount":"20","sortBy":{}})")
                                                               : QByteArrayLiteral(R"(,"pageCount":"100","sortBy":{}})");
    return QByteArrayLiteral(R"({"filters":{},"page":)") + QByteArray::number(page) + tail;
}

QByteArray memberInfoRequestBody() { return QByteArrayLiteral("{}"); }
