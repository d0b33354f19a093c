#pragma once

#include "results/ResultsColumns.h"
#include "scraping/TListAccount.h"
#include "scraping/TRunFailures.h"
#include "scraping/TRunPacing.h"
#include "scraping/TRunProgress.h"
#include "scraping/TRunRequests.h"

class TRunContext;

// The parts every kind of run is made of, wired together: its failures, the
// pace of its list requests, its two requests, the bars and the lists'
// account. What becomes of the members, and how the run ends, each kind
// adds.
struct TRunParts {
    TRunParts(TRunContext& context, TResultsKind kind);

    TRunContext& context;
    TRunFailures failures;
    TRunPacing pacing;
    TRunRequests requests;
    TRunProgress progress;
    TListAccount account;
};
