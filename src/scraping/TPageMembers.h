#pragma once

#include "register/TJsonReader.h"

#include <QString>
#include <cstddef>
#include <memory>

struct TRetry;

// A member as a list page brought it.
struct TPageMember {
    // The run's account of the list whose page brought it.
    std::size_t list = 0;
    // The page, kept alive for a retry of the member.
    std::shared_ptr<const TJsonDocument> page;
    TJsonNode item;
    // Its member page address, and that link's key in the account.
    QString link;
    quint64 key = 0;
    // Where it stands on the page.
    int index = 0;
    int itemCount = 0;
};

// What a run does with the members its list pages bring, once the list walk
// has counted them for their list.
class TPageMembers {
public:
    virtual ~TPageMembers() = default;

    virtual void member(const TPageMember& member) = 0;
    // A member whose request failed in the main pass for a reason that may
    // pass, asked again in the recovery pass.
    virtual void retry(const TRetry& retry) = 0;
};
