/*
 * Carries one collection from the address lines to its outcome. The lines returned by
 * runStarting() feed both the facts and the passes. The files are prepared before the parts, the
 * member step and the walk are built, because the later steps work on them. A stop leaves the
 * passes as TStopRun, and TRunEnd then finishes the run as it does after a full pass.
 */
#include "scraping/TScrapeRun.h"

#include "register/RegisterApi.h"
#include "register/TRegisterTransport.h"
#include "results/ResultsTable.h"
#include "scraping/SkipList.h"
#include "scraping/TListPasses.h"
#include "scraping/TListWalk.h"
#include "scraping/TMemberStep.h"
#include "scraping/TRunControl.h"
#include "scraping/TRunEnd.h"
#include "scraping/TRunFiles.h"
#include "scraping/TRunParts.h"
#include "scraping/TRunReports.h"

#include <optional>

TScrapeRun::TScrapeRun(TRegisterTransport& transport, TRunReports& reports, TRunControl& control,
                       TRunEnvironment environment)
    : m_context(transport, reports, control, std::move(environment)) {}

TRunOutcome TScrapeRun::execute() {
    const QStringList lines = m_context.reports().runStarting();
    TRunFacts facts = TRunFacts::startingNow(lines);
    m_context.transport().setUserAgent(apiBytes(RegisterHeaders::RunUserAgent));
    // A stop cuts the request in flight; the run then ends as at any stop.
    m_context.transport().cancelWhen(&m_context.control().stopRequestFlag());
    std::optional<TRunFiles> files = TRunFiles::prepare(m_context, facts, TResultsKind::Collection);
    if (!files) {
        // Nothing to close or open yet: the front end just returns to idle.
        m_context.endReports();
        // The empty outcome has no results path, which tells the caller that the run did not
        // start.
        return {};
    }

    TRunParts parts(m_context, TResultsKind::Collection);
    TMemberStep members(parts, *files);
    TListWalk walk(parts, members);
    try {
        // Only TStopRun is absorbed here: an exception of another type would leave execute()
        // before the end steps.
        TListPasses(parts, walk, members, *files->recorder, files->skipList.get()).run(lines);
    } catch (const TStopRun&) {
    }
    return TRunEnd(parts, *files, members, facts).finish();
}
