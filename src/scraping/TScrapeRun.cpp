#include "scraping/TScrapeRun.h"

#include "collections/TRunRecorder.h"
#include "platform/Trim.h"
#include "register/RegisterApi.h"
#include "register/TRegisterTransport.h"
#include "results/ResultsTable.h"
#include "scraping/SkipList.h"
#include "scraping/TListAccount.h"
#include "scraping/TListWalk.h"
#include "scraping/TMemberStep.h"
#include "scraping/TRecoveryPass.h"
#include "scraping/TRunControl.h"
#include "scraping/TRunEnd.h"
#include "scraping/TRunFailures.h"
#include "scraping/TRunFiles.h"
#include "scraping/TRunPacing.h"
#include "scraping/TRunProgress.h"
#include "scraping/TRunReports.h"
#include "scraping/TRunRequests.h"

#include <optional>

namespace {

// The units of one run, wired together once its files are there.
struct TRunUnits {
    TRunUnits(TRunContext& context, TRunFiles& files)
        : context(context),
          files(files),
          failures(context),
          pacing(context),
          requests(context, pacing, failures),
          progress(context.reports()),
          members(context, requests, failures, progress, account, files),
          walk(context, pacing, requests, failures, progress, account, members) {}

    TRunContext& context;
    TRunFiles& files;
    TRunFailures failures;
    TRunPacing pacing;
    TRunRequests requests;
    TRunProgress progress;
    TListAccount account;
    TMemberStep members;
    TListWalk walk;
};

void walkAddress(TRunUnits& run, const QString& line) {
    const QString address = Trim(line);
    if (address.isEmpty()) {
        return;
    }
    if (run.files.skipList->isCollected(address)) {
        run.context.log(QStringLiteral("Пропускаем список, собранный в этом сборе полностью: ") + address);
        return;
    }
    if (run.files.skipList->contains(address)) {
        run.context.log(QStringLiteral("Пропускаем список из skip.txt: ") + address);
        return;
    }
    const std::size_t list =
        run.account.add(address, rewriteMemberListAddress(address, run.context.environment().baseUrl));
    run.walk.walk(list);
    // A list still short or with a page to ask again is settled after the
    // recovery pass; one read whole goes into the record at once, so that a
    // run cut off later need not read it again.
    TListAccount::TList& walked = run.account.list(list);
    if (TListAccount::readToEnd(walked)) {
        walked.recorded = true;
        run.files.recorder->addressFinished(address, true);
    }
}

// Lists read whole as they were walked are in the record already; the rest go
// in once the recovery pass and the count check have had their say.
void recordListsLeft(TRunUnits& run) {
    for (std::size_t index = 0; index < run.account.size(); ++index) {
        TListAccount::TList& list = run.account.list(index);
        if (!list.recorded) {
            list.recorded = true;
            run.files.recorder->addressFinished(list.address, TListAccount::readToEnd(list));
        }
    }
}

}  // namespace

TScrapeRun::TScrapeRun(TRegisterTransport& transport, TRunReports& reports, TRunControl& control,
                       TRunEnvironment environment)
    : m_context(transport, reports, control, std::move(environment)) {}

TRunOutcome TScrapeRun::execute() {
    const QStringList lines = m_context.reports().runStarting();
    TRunFacts facts = TRunFacts::startingNow(lines);
    m_context.transport().setUserAgent(apiBytes(RegisterHeaders::RunUserAgent));
    // A stop cuts the request in flight; the run then ends as at any stop.
    m_context.transport().cancelWhen(&m_context.control().stopRequestFlag());
    std::optional<TRunFiles> files = TRunFiles::prepare(m_context, facts);
    if (!files) {
        // Nothing to close or open yet: the front end just returns to idle.
        m_context.endReports();
        return {};
    }

    TRunUnits run(m_context, *files);
    try {
        for (const QString& line : lines) {
            walkAddress(run, line);
        }
        TRecoveryPass(m_context, run.failures, run.account, run.walk, run.members).run();
        run.account.checkCounts(m_context, run.failures);
        recordListsLeft(run);
    } catch (const TStopRun&) {
    }
    return TRunEnd(m_context, *files, run.failures, run.members, run.progress, facts).finish(run.account.readings());
}
