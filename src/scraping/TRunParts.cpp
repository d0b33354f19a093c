/*
 * Builds a run's shared parts in dependency order: requests keeps references to pacing and
 * failures, so both are declared before it.
 */
#include "scraping/TRunParts.h"

#include "scraping/StatusAdvice.h"
#include "scraping/TRunContext.h"

TRunParts::TRunParts(TRunContext& context, TResultsKind kind)
    : context(context),
      failures(context, kind == TResultsKind::Check ? TLaterStep::CheckAgain : TLaterStep::StartAgain),
      pacing(context),
      requests(context, pacing, failures),
      progress(context.reports()) {}
