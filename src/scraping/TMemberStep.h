#pragma once

#include "scraping/TPageMembers.h"

#include <QSet>

struct TRunFiles;
struct TRunParts;

// A collection's step for each member a list page brings: members left out
// (skip.txt, the collection being continued) and members already asked for
// in this run cost no request; any other is asked for its details, and its
// row is built and written. A member that cannot be fetched costs that
// member only; a results file that takes no more rows ends the run.
class TMemberStep final : public TPageMembers {
public:
    TMemberStep(TRunParts& parts, TRunFiles& files);

    void member(const TPageMember& member) override;
    void retry(const TRetry& retry) override;

    int rowsWritten() const { return m_rowsWritten; }
    // The results file took no more rows: the run ended there, as after a stop.
    bool writeFailed() const { return m_writeFailed; }

private:
    void writeMember(std::size_t list, const TJsonNode& item, const TJsonDocument& info, const QString& link);
    void missing(std::size_t list, const QString& link);

    TRunParts& m_parts;
    TRunFiles& m_files;
    int m_rowsWritten = 0;
    bool m_writeFailed = false;
    // Repeats of a member already written are logged once each.
    QSet<quint64> m_repeatsLogged;
};
