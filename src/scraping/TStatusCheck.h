#pragma once

#include "scraping/TRunContext.h"
#include "scraping/TRunEnvironment.h"
#include "scraping/TRunOutcome.h"

class TRegisterTransport;
class TRunControl;
class TRunReports;

// A quick check of the lists: every list page of the address lines, with the
// run's pacing, its recovery of failed pages and its count check, but no
// member's details. Each member's list fields (short name, status, ИНН,
// registration date, link) go into check<N>.csv, and at the end they are
// compared with the newest finished collection or check sharing a list.
// Runs on the run's thread, as TScrapeRun does; it is no collection: never
// continued, and no table of its own.
class TStatusCheck {
public:
    TStatusCheck(TRegisterTransport& transport, TRunReports& reports, TRunControl& control,
                 TRunEnvironment environment);

    TRunOutcome execute();

private:
    TRunContext m_context;
};
