/*
 * Carries one status check from the address lines to its outcome. It takes the same path as a
 * collection, through the prepared files, the parts, the walk and the passes, but TListFieldsStep
 * deals with the members and TCheckEnd closes the run. The kind given to prepare() and to the
 * parts must be Check in both places, since it selects the file and the advice on failures.
 */
#include "scraping/TStatusCheck.h"

#include "register/RegisterApi.h"
#include "register/TRegisterTransport.h"
#include "results/ResultsTable.h"
#include "scraping/TCheckEnd.h"
#include "scraping/TListFieldsStep.h"
#include "scraping/TListPasses.h"
#include "scraping/TListWalk.h"
#include "scraping/TRunControl.h"
#include "scraping/TRunFiles.h"
#include "scraping/TRunParts.h"
#include "scraping/TRunReports.h"

#include <optional>

TStatusCheck::TStatusCheck(TRegisterTransport& transport, TRunReports& reports, TRunControl& control,
                           TRunEnvironment environment)
    : m_context(transport, reports, control, std::move(environment)) {}

TRunOutcome TStatusCheck::execute() {
    const QStringList lines = m_context.reports().runStarting();
    TRunFacts facts = TRunFacts::startingNow(lines);
    m_context.transport().setUserAgent(apiBytes(RegisterHeaders::RunUserAgent));
    m_context.transport().cancelWhen(&m_context.control().stopRequestFlag());
    m_context.log(QStringLiteral("Проверяем статусы: читаем только страницы списков, без запроса по каждой организации"));
    std::optional<TRunFiles> files = TRunFiles::prepare(m_context, facts, TResultsKind::Check);
    if (!files) {
        // No end step runs on this path, so the reports are ended here.
        m_context.endReports();
        return {};
    }

    TRunParts parts(m_context, TResultsKind::Check);
    TListFieldsStep members(parts, *files);
    TListWalk walk(parts, members);
    try {
        // The null pointer stands where a collection passes its skip list: a check leaves no
        // member out.
        TListPasses(parts, walk, members, *files->recorder, nullptr).run(lines);
    } catch (const TStopRun&) {
    }
    return TCheckEnd(parts, *files, members, facts).finish();
}
