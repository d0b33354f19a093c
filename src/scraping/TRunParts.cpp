#include "scraping/TRunParts.h"

#include "scraping/TRunContext.h"

TRunParts::TRunParts(TRunContext& context)
    : context(context),
      failures(context),
      pacing(context),
      requests(context, pacing, failures),
      progress(context.reports()) {}
