#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

// The register's web API as this program speaks it: addresses, request bodies
// and the fixed header values. Every function takes the base URL as a value so
// tests can point the program at a local register; the program passes
// RegisterBaseUrl.

inline constexpr std::string_view RegisterBaseUrl = "https://reestr.orvanta.ru";

QString registerBaseUrl();

// One of the fixed ASCII values below as the bytes a request carries.
inline QByteArray apiBytes(std::string_view value) {
    return QByteArray(value.data(), static_cast<qsizetype>(value.size()));
}

enum class TListPageSize { Members, Sros };
// Members a full member list page holds, as listRequestBody asks.
inline constexpr int kMembersPerListPage = 20;

namespace RegisterHeaders {
inline constexpr std::string_view ContentTypeJson = "application/json";
inline constexpr std::string_view ContentTypeJsonUtf8 = "application/json;charset=UTF-8";
inline constexpr std::string_view Accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
inline constexpr std::string_view ClientUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr std::string_view RunUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:105.0) Gecko/20100101 Firefox/105.0";
}

QString sroListAddress(const QString& baseUrl);
// The member id is percent-encoded as one path segment.
QString memberInfoAddress(const QString& baseUrl, const QString& memberId);
QString memberPageAddress(const QString& baseUrl, const QString& memberId);
QString sroMemberListPageAddress(const QString& baseUrl, const QString& sroId);
QString homePageAddress(const QString& baseUrl);

// The member list API address for a member-list page address the user typed:
// the register's host (taken from baseUrl) + "/sro/" becomes host + "/api/sro/"
// everywhere, case-sensitively; everything else, the scheme included, stays.
QString rewriteMemberListAddress(const QString& address, const QString& baseUrl);

QByteArray listRequestBody(int page, TListPageSize pageSize);
QByteArray memberInfoRequestBody();
