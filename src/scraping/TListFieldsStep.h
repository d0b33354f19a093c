#pragma once

#include "scraping/TPageMembers.h"

struct TRunFiles;
struct TRunParts;

// A status check's step for each member a list page brings: its list fields
// and the list go into the check's file, a row per member, with no request
// of the member's own. A member the lists bring twice is kept once.
class TListFieldsStep final : public TPageMembers {
public:
    TListFieldsStep(TRunParts& parts, TRunFiles& files);

    void member(const TPageMember& member) override;
    // A check asks nothing of a member: there is nothing to ask again.
    void retry(const TRetry& retry) override;

    int rowsWritten() const { return m_rowsWritten; }
    bool writeFailed() const { return m_writeFailed; }

private:
    TRunParts& m_parts;
    TRunFiles& m_files;
    int m_rowsWritten = 0;
    bool m_writeFailed = false;
};
