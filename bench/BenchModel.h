#pragma once

#include "TBareClient.h"

#include <QString>

#include <vector>

class TFakeRegister;

// The member lists the benchmarks run over: one SRO per list, its members with
// texts as long and as Cyrillic as the register's, ids counted up from a base.
struct TBenchList {
    long long sroId = 0;
    long long firstMemberId = 0;
    int memberCount = 0;

    // The member-list page address a user would put in the address list.
    QString pageAddress(const QString& baseUrl) const;
};

// Adds the SRO and its members to the fake register's model.
void addToRegister(TFakeRegister& fakeRegister, const TBenchList& list);

// Exactly the POSTs a run over the list sends, in order: each member-list
// page, then the info of each of its members.
std::vector<TBareRequest> runRequestSequence(const QString& baseUrl, const TBenchList& list);
