#pragma once

#include <QString>

// What was asked when the register answered with an error status.
enum class TAsked { ListPage, MemberCard, SroListPage };

// What to do when a request the program will not ask again by itself is
// missing in the end.
enum class TLaterStep { StartAgain, CheckAgain, LoadLinksAgain };

// The register's error status in plain words and what to do about it, a
// line of its own after the failure's line (which is the status line as the
// register sent it): a 404 or 410 names a page that is not there, a 401 or
// 403 a refusal, a 429 or 5xx a register busy or failing, anything else a
// plain fallback. request names what was asked: a member's link, a list's
// address and page. askedAgain: the program asks it again by itself once
// every list is done. Empty for a status that is no error.
QString statusAdvice(long status, TAsked asked, const QString& request, bool askedAgain, TLaterStep later);
