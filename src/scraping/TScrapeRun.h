#pragma once

#include "scraping/TRunContext.h"
#include "scraping/TRunEnvironment.h"
#include "scraping/TRunOutcome.h"

class TRegisterTransport;
class TRunControl;
class TRunReports;

// One run over the address list: pages through every SRO's member list,
// fetches each member's details, writes a row per member, reports progress.
// Requests that failed for a reason that may pass are asked again once, in a
// recovery pass after the last address. Runs on the worker thread; touches
// nothing of the window's. One request at a time: each member's row is
// written and reported before the next request.
//
// The run only puts its steps in order; each step is a unit of its own:
// TRunFiles (what it starts with), TListWalk and TListAccount (the lists),
// TMemberStep (the members), TRunPacing, TRecoveryPass, TRunEnd.
class TScrapeRun {
public:
    TScrapeRun(TRegisterTransport& transport, TRunReports& reports, TRunControl& control, TRunEnvironment environment);

    TRunOutcome execute();

private:
    TRunContext m_context;
};
