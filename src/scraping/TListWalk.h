#pragma once

#include "register/TJsonReader.h"

#include <QString>
#include <cstddef>
#include <memory>

class TPageMembers;
struct TRetry;
struct TRunParts;

// Walks a member list page by page: waits for the pace, asks for the page,
// checks what steers the walk, reads the totals on the first page that
// brings them, counts each member for its list and hands it on. Each reading
// of a list keeps its own place in it; what is known of the list goes into
// the account.
class TListWalk {
public:
    TListWalk(TRunParts& parts, TPageMembers& members);

    // Every page from the first. The page count is read from the first page
    // that brings one; until then the list has the one page.
    void walk(std::size_t list);
    // A page after the first, asked again in the recovery pass, with the
    // organisation bar where it stood when the page was first asked for.
    void askAgain(const TRetry& retry);
    // A list that moved while it was read (members added or removed before a
    // page boundary) read once more, leaving out the pages the recovery pass
    // asked for: what a page boundary hid comes now, and the members it
    // brought before are passed over without a request.
    void readAgain(std::size_t list);

private:
    // One reading of one list: where it is.
    struct TReading {
        std::size_t list = 0;
        bool firstPage = true;
        QString countText;
        qint32 pageCount = 0;
        bool again = false;
    };

    void processPage(TReading& reading, qint32 page);
    void readTotals(TReading& reading, const TJsonNode& root);
    void passOn(const TReading& reading, const std::shared_ptr<const TJsonDocument>& page, const TJsonNode& item,
                int index, int itemCount);

    TRunParts& m_parts;
    TPageMembers& m_members;
};
