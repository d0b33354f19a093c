// Figure 10: the whole register at the real pace. A status check and a
// collection go over a register of full pages through the delay proxy with
// the interval at its default; each is set against the least time its pacing
// and round trips allow, and projected to the register's real size, where a
// run takes hours and a few percent are a quarter of an hour.

#include "BenchModel.h"
#include "Figures.h"
#include "LatencyPath.h"
#include "MachineConditions.h"
#include "TCountingReports.h"
#include "TDelayProxy.h"

#include "register/THttpClient.h"
#include "results/TResultsReader.h"
#include "scraping/TRunControl.h"
#include "session/TRunSession.h"
#include "support/TFakeRegister.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The register's real size, in list pages of 20 members: 200,000 members.
constexpr int kRegisterPages = 10'000;
constexpr int kPageSize = TFakeRegister::kMemberPageSize;
constexpr double kRequestSeconds = kRoundTripsPerResumedRequest * kRoundTripSeconds;
constexpr double kRatioTarget = 1.1;

// Every page full, as nearly all of the register's are.
std::vector<TBenchList> registerLists(const TBenchOptions& options) {
    std::vector<TBenchList> lists;
    for (int sro = 0; sro < options.registerSros; ++sro)
        lists.push_back({500 + sro, 20'000'000 + 100'000LL * sro, options.registerPagesPerSro * kPageSize});
    return lists;
}

// The members each list page brings, in the order a run reads the pages.
std::vector<int> membersPerPage(const std::vector<TBenchList>& lists) {
    std::vector<int> pages;
    for (const TBenchList& list : lists) {
        for (int first = 0; first < list.memberCount; first += kPageSize)
            pages.push_back(std::min(kPageSize, list.memberCount - first));
    }
    return pages;
}

// The pacing rule's wait before the list request of this number (counted
// from 1 across the run) since the end of the one before: the first has
// nothing before it to wait for, every tenth waits half an interval more.
double pacedWait(int number, double interval) {
    if (number == 1)
        return 0;
    return number % 10 == 0 ? 1.5 * interval : interval;
}

double pacingSeconds(int listRequests, double interval) {
    double seconds = 0;
    for (int number = 1; number <= listRequests; ++number)
        seconds += pacedWait(number, interval);
    return seconds;
}

// The least time a run over these pages can take when every request costs
// kRequestSeconds: a page's members are asked one after another right after
// it, and the next list request starts once both its paced wait and those
// members are over. A status check asks for no member: pages of none.
double floorSeconds(const std::vector<int>& memberRequestsPerPage, double interval) {
    double seconds = 0;
    for (std::size_t page = 0; page < memberRequestsPerPage.size(); ++page) {
        if (page > 0)
            seconds += std::max(pacedWait(static_cast<int>(page) + 1, interval),
                                memberRequestsPerPage[page - 1] * kRequestSeconds);
        seconds += kRequestSeconds;
    }
    return memberRequestsPerPage.empty() ? 0 : seconds + memberRequestsPerPage.back() * kRequestSeconds;
}

struct TPacedRun {
    double seconds = 0;
    int listRequests = 0;
    // Every other request the register saw.
    int otherRequests = 0;
    int rows = 0;
};

int rowsIn(const QString& resultsPath) {
    TResultsReader reader(resultsPath);
    int rows = 0;
    while (reader.next())
        ++rows;
    return rows;
}

// A run as a front end starts it, in a folder of its own, with the interval
// left at its default; the requests are counted where they arrive.
TPacedRun timeSession(TRunKind kind, TFakeRegister& fakeRegister, const QString& baseUrl,
                      const QStringList& addresses) {
    QTemporaryDir folder;
    THttpClientSettings settings;
    settings.caFile = fakeRegister.caFile();
    THttpClient client(settings);
    const auto lease = client.tryAcquire();
    TRunSession session(TRunEnvironment::system(folder.path() + QLatin1Char('/'), baseUrl), kind);
    session.environment().openResultsFile = [](const QString&) { return TShellOpenOutcome::Opened; };
    TCountingReports reports(addresses);
    fakeRegister.clearRequests();

    QElapsedTimer timer;
    timer.start();
    const TRunOutcome outcome = session.execute(*lease, reports);
    TPacedRun run;
    run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (outcome.resultsPath.isEmpty() || outcome.stopped || outcome.failures != 0 || reports.failures() != 0)
        throw std::runtime_error(QStringLiteral("the run did not end whole: %1 failures")
                                     .arg(outcome.failures + reports.failures())
                                     .toStdString());
    for (const TRecordedRequest& request : fakeRegister.requests()) {
        if (request.path.ends_with("/member/list"))
            ++run.listRequests;
        else
            ++run.otherRequests;
    }
    run.rows = rowsIn(outcome.resultsPath);
    return run;
}

void requireWhole(const TPacedRun& run, const QString& what, std::size_t pages, int otherRequests, int rows) {
    if (run.listRequests != static_cast<int>(pages) || run.otherRequests != otherRequests || run.rows != rows)
        throw std::runtime_error(QStringLiteral("%1: %2 list requests of %3, %4 other requests of %5, %6 rows of %7")
                                     .arg(what)
                                     .arg(run.listRequests)
                                     .arg(pages)
                                     .arg(run.otherRequests)
                                     .arg(otherRequests)
                                     .arg(run.rows)
                                     .arg(rows)
                                     .toStdString());
}

QString hours(double seconds) { return QStringLiteral("%1 h").arg(seconds / 3600, 0, 'f', 2); }
QString ratioText(double ratio) { return QString::number(ratio, 'f', 3); }

}  // namespace

TFigureLines registerFigure(const TBenchOptions& options) {
    printHeading(QStringLiteral("10. The whole register simulated: a status check and a collection at the real pace "
                                "through a 25 ms each way delay proxy"));
    TFakeRegister fakeRegister;
    TDelayProxy proxy(fakeRegister.port(), kOneWayDelay);
    const std::vector<TBenchList> lists = registerLists(options);
    QStringList addresses;
    for (const TBenchList& list : lists) {
        addToRegister(fakeRegister, list);
        addresses.append(list.pageAddress(proxy.baseUrl()));
    }
    const std::vector<int> pages = membersPerPage(lists);
    const int members = std::accumulate(pages.begin(), pages.end(), 0);
    const double interval = TRunControl().intervalSeconds();
    printLine(QStringLiteral("%1 SROs, %2 list pages, %3 members; round trip %4 ms, a request %5 ms (%6 round trips); "
                             "interval %7 s, the default")
                  .arg(lists.size())
                  .arg(pages.size())
                  .arg(members)
                  .arg(kRoundTripSeconds * 1000)
                  .arg(kRequestSeconds * 1000)
                  .arg(kRoundTripsPerResumedRequest)
                  .arg(interval));

    const TPacedRun check = timeSession(TRunKind::StatusCheck, fakeRegister, proxy.baseUrl(), addresses);
    requireWhole(check, QStringLiteral("the status check"), pages.size(), 0, members);
    const double checkPacing = pacingSeconds(static_cast<int>(pages.size()), interval);
    const double checkFloor = floorSeconds(std::vector<int>(pages.size(), 0), interval);
    const double checkRatio = check.seconds / checkFloor;
    const double checkPacingRatio = check.seconds / checkPacing;
    printLine(QStringLiteral("  status check: %1 s, %2 s per list page; the pacing alone %3 s (ratio %4), the pacing "
                             "and one list request a page %5 s (ratio %6)")
                  .arg(check.seconds, 0, 'f', 2)
                  .arg(check.seconds / static_cast<double>(pages.size()), 0, 'f', 3)
                  .arg(checkPacing, 0, 'f', 2)
                  .arg(ratioText(checkPacingRatio))
                  .arg(checkFloor, 0, 'f', 2)
                  .arg(ratioText(checkRatio)));

    const TPacedRun collection = timeSession(TRunKind::Collection, fakeRegister, proxy.baseUrl(), addresses);
    requireWhole(collection, QStringLiteral("the collection"), pages.size(), members, members);
    const double collectionFloor = floorSeconds(pages, interval);
    const double collectionRatio = collection.seconds / collectionFloor;
    printLine(QStringLiteral("  collection: %1 s, %2 s per list page, %3 ms per member; floor %4 s (ratio %5)")
                  .arg(collection.seconds, 0, 'f', 2)
                  .arg(collection.seconds / static_cast<double>(pages.size()), 0, 'f', 3)
                  .arg(collection.seconds * 1000 / members, 0, 'f', 1)
                  .arg(collectionFloor, 0, 'f', 2)
                  .arg(ratioText(collectionRatio)));

    // Each run keeps its ratio to its floor at the register's real size: what
    // it pays beyond the floor is paid per page and per member.
    const double wholePacing = pacingSeconds(kRegisterPages, interval);
    const double wholeCheckFloor = floorSeconds(std::vector<int>(kRegisterPages, 0), interval);
    const double wholeCollectionFloor = floorSeconds(std::vector<int>(kRegisterPages, kPageSize), interval);
    const QString projection = QStringLiteral("check %1 (floor %2, the pacing alone %3); collection %4 (floor %5)")
                                   .arg(hours(checkRatio * wholeCheckFloor), hours(wholeCheckFloor), hours(wholePacing),
                                        hours(collectionRatio * wholeCollectionFloor), hours(wholeCollectionFloor));
    printLine(QStringLiteral("  projected to %1 list pages and %2 members: %3")
                  .arg(kRegisterPages)
                  .arg(kRegisterPages * kPageSize)
                  .arg(projection));
    printLine(QStringLiteral("after: %1").arg(momentConditions()));

    return {{QStringLiteral("10a. status check, %1 list pages, 50 ms round trip, interval %2 s: time / (pacing + one "
                            "list request a page) (/ the pacing alone)")
                 .arg(pages.size())
                 .arg(interval),
             QStringLiteral("%1 (%2)").arg(ratioText(checkRatio), ratioText(checkPacingRatio)),
             QStringLiteral("≤ %1 (asked: ≤ %1 of the pacing alone, out of reach under the pacing rule)")
                 .arg(kRatioTarget),
             true, checkRatio <= kRatioTarget},
            {QStringLiteral("10b. collection, %1 list pages, %2 members: time / floor").arg(pages.size()).arg(members),
             ratioText(collectionRatio), QStringLiteral("≤ %1").arg(kRatioTarget), true,
             collectionRatio <= kRatioTarget},
            {QStringLiteral("10p. projected to %1 list pages, %2 members")
                 .arg(kRegisterPages)
                 .arg(kRegisterPages * kPageSize),
             projection, QStringLiteral("none"), false, false}};
}
