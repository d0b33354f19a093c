/*
 * Compares the program's run with a bare libcurl client that sends the same requests, first on the
 * loopback and then through a proxy that adds delay. Each figure fills one fake register and times
 * the window's run, the run alone and the bare client against it, with the handshakes taken from
 * the register's counters. The loopback figure repeats the three in turns and judges the median of
 * the ratios, then times the run on answers held in memory. The latency figure takes each way once
 * and sets the rates against a calculated floor.
 */
#include "BenchModel.h"
#include "Figures.h"
#include "LatencyPath.h"
#include "MachineConditions.h"
#include "TBareClient.h"
#include "TCannedTransport.h"
#include "TCountingReports.h"
#include "TBenchWindow.h"
#include "TDelayProxy.h"

#include "register/THttpClient.h"
#include "scraping/TRunControl.h"
#include "scraping/TScrapeRun.h"
#include "support/TFakeRegister.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>

namespace {

using TClock = std::chrono::steady_clock;

// The handshake counts cover this one measurement: the register's counters run on, so each timing
// function takes the difference between before and after.
struct TTiming {
    double seconds = 0;
    int handshakes = 0;
    int resumedHandshakes = 0;
};

double secondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Takes a copy, so the caller's order by round survives the sorting. An even count gives the mean
// of the middle two: 1.0, 1.4, 1.1 and 1.2 give 1.15. The list must not be empty, so the figures
// need at least one round.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString handshakesText(const TTiming& timing) {
    return QStringLiteral("%1 of %2 TLS handshakes resumed").arg(timing.resumedHandshakes).arg(timing.handshakes);
}

// One run of the engine (the run, the JSON reader, records, the results
// file) through the given transport, at interval 0, with reports that only
// count. Returns its wall time; throws unless every member got its row.
double timeRunThrough(TRegisterTransport& transport, const QString& baseUrl, const TBenchList& list) {
    // A new folder for each run keeps the results files of earlier runs out of its way; it is
    // removed when the function returns.
    QTemporaryDir folder;
    TCountingReports reports({list.pageAddress(baseUrl)});
    TRunControl control;
    control.setIntervalSeconds(0);
    TRunEnvironment environment = TRunEnvironment::system(folder.path() + QLatin1Char('/'), baseUrl);
    // Replaces the step that would open the results file in another program and reports it as
    // done. This has to happen before the environment is moved into the run.
    environment.openResultsFile = [](const QString&) { return TShellOpenOutcome::Opened; };
    TScrapeRun run(transport, reports, control, std::move(environment));

    // Only execute() is timed; the folder, the environment and the run object are set up
    // beforehand.
    const TClock::time_point start = TClock::now();
    run.execute();
    const double seconds = secondsSince(start);
    // A run that skipped members would look faster than it is, so missing rows or logged failures
    // end the benchmark.
    if (reports.rows() != list.memberCount || reports.failures() != 0) {
        throw std::runtime_error(QStringLiteral("the run wrote %1 rows of %2 and logged %3 failures")
                                     .arg(reports.rows())
                                     .arg(list.memberCount)
                                     .arg(reports.failures())
                                     .toStdString());
    }
    return seconds;
}

// The run with the lease on the program's HTTP client that the window hands
// its worker, the reports going to a counter.
TTiming timeRun(const TFakeRegister& fakeRegister, const QString& baseUrl, const TBenchList& list) {
    THttpClientSettings settings;
    settings.caFile = fakeRegister.caFile();
    // Each run gets a new client, as timeBare does, made outside the timed part. The lease is
    // declared after the client and so given back before the client is destroyed.
    THttpClient client(settings);
    const auto lease = client.tryAcquire();
    const int handshakesBefore = fakeRegister.handshakeCount();
    const int resumedBefore = fakeRegister.resumedHandshakeCount();
    const double seconds = timeRunThrough(*lease, baseUrl, list);
    return {seconds, fakeRegister.handshakeCount() - handshakesBefore,
            fakeRegister.resumedHandshakeCount() - resumedBefore};
}

// The whole program's path: the real window runs the list, its worker
// reporting every line and bar change into the widgets.
TTiming timeWindowRun(const TFakeRegister& fakeRegister, const QString& baseUrl, const TBenchList& list) {
    // The window is built and prepared before the counters are read, and the wall time is the
    // window's own measurement, so its set-up is not counted.
    TBenchWindow window(baseUrl, fakeRegister.caFile());
    window.prepare(list.pageAddress(baseUrl));
    const int handshakesBefore = fakeRegister.handshakeCount();
    const int resumedBefore = fakeRegister.resumedHandshakeCount();
    const TWindowRunResult result = window.run();
    if (result.rows != list.memberCount)
        throw std::runtime_error(QStringLiteral("the window's run wrote %1 rows of %2")
                                     .arg(result.rows)
                                     .arg(list.memberCount)
                                     .toStdString());
    return {result.seconds, fakeRegister.handshakeCount() - handshakesBefore,
            fakeRegister.resumedHandshakeCount() - resumedBefore};
}

TTiming timeBare(const TFakeRegister& fakeRegister, const std::vector<TBareRequest>& requests,
                 TSessionReuse sessionReuse) {
    // The requests arrive ready-made and the client exists before the clock starts, so only the
    // sending and receiving is timed.
    TBareClient client(fakeRegister.caFile(), sessionReuse);
    const int handshakesBefore = fakeRegister.handshakeCount();
    const int resumedBefore = fakeRegister.resumedHandshakeCount();
    const TClock::time_point start = TClock::now();
    client.send(requests);
    const double seconds = secondsSince(start);
    return {seconds, fakeRegister.handshakeCount() - handshakesBefore,
            fakeRegister.resumedHandshakeCount() - resumedBefore};
}

QString ratioText(double ratio) { return QString::number(ratio, 'f', 3); }

}  // namespace

TFigureLines engineOverheadFigure(const TBenchOptions& options) {
    printHeading(QStringLiteral("1. Overhead: the program's run at interval 0 against a bare libcurl loop"));
    TFakeRegister fakeRegister;
    const TBenchList list{78, 1'000'000, options.engineMembers};
    addToRegister(fakeRegister, list);
    // Built once, with the same base address the runs use, and reused by each bare round and by
    // the canned answers below.
    const std::vector<TBareRequest> requests = runRequestSequence(fakeRegister.baseUrl(), list);
    printLine(QStringLiteral("%1 members (%2 POSTs: %3 list pages and the members' info) on the loopback "
                             "register; bare, the run in the window and the run alone take turns, %4 rounds")
                  .arg(list.memberCount)
                  .arg(requests.size())
                  .arg(requests.size() - static_cast<std::size_t>(list.memberCount))
                  .arg(options.engineRounds));

    // One page each first, so no side pays for the first use of the TLS
    // library and the server's threads.
    const TBenchList warmUp{77, 900'000, TFakeRegister::kMemberPageSize};
    addToRegister(fakeRegister, warmUp);
    timeBare(fakeRegister, runRequestSequence(fakeRegister.baseUrl(), warmUp), TSessionReuse::On);
    timeRun(fakeRegister, fakeRegister.baseUrl(), warmUp);
    timeWindowRun(fakeRegister, fakeRegister.baseUrl(), warmUp);

    std::vector<double> bareSeconds;
    std::vector<double> windowSeconds;
    std::vector<double> runSeconds;
    std::vector<double> windowRatios;
    std::vector<double> runRatios;
    // The three ways are timed close together within a round and compared with that round's own
    // bare time, so a machine that slows down over the rounds affects both sides of a ratio.
    for (int round = 0; round < options.engineRounds; ++round) {
        // Turning the order round spreads a slow spell of the machine evenly.
        TTiming bare;
        TTiming window;
        TTiming run;
        // Each step writes to the variable it names, so the results land in the right place
        // whatever the order.
        const std::function<void()> steps[] = {
            [&] { bare = timeBare(fakeRegister, requests, TSessionReuse::On); },
            [&] { window = timeWindowRun(fakeRegister, fakeRegister.baseUrl(), list); },
            [&] { run = timeRun(fakeRegister, fakeRegister.baseUrl(), list); },
        };
        // Round 0 goes bare, window, run; round 1 window, run, bare; round 2 run, bare, window.
        // Over a multiple of three rounds each way is first, second and last equally often.
        for (int step = 0; step < 3; ++step)
            steps[(round + step) % 3]();
        // Drops the round's recorded requests between the timed parts, so they do not add up over
        // the rounds.
        fakeRegister.clearRequests();
        bareSeconds.push_back(bare.seconds);
        windowSeconds.push_back(window.seconds);
        runSeconds.push_back(run.seconds);
        windowRatios.push_back(window.seconds / bare.seconds);
        runRatios.push_back(run.seconds / bare.seconds);
        printLine(QStringLiteral("  round %1: bare %2 s (%3), window %4 s (%5), run alone %6 s; "
                                 "window/bare %7, run/bare %8")
                      .arg(round + 1)
                      .arg(bare.seconds, 0, 'f', 3)
                      .arg(handshakesText(bare))
                      .arg(window.seconds, 0, 'f', 3)
                      .arg(handshakesText(window))
                      .arg(run.seconds, 0, 'f', 3)
                      .arg(ratioText(windowRatios.back()), ratioText(runRatios.back())));
    }
    const double windowRatio = median(windowRatios);
    const double runRatio = median(runRatios);
    // Sorted for the quartiles printed below. With 8 rounds these are the entries at index 2 and
    // 6, and for any count from one up the indexes stay within the list.
    std::sort(windowRatios.begin(), windowRatios.end());
    printLine(QStringLiteral("median wall: bare %1 s, window %2 s, run alone %3 s; window/bare: median %4, middle "
                             "half %5 to %6; run alone/bare: median %7")
                  .arg(median(bareSeconds), 0, 'f', 3)
                  .arg(median(windowSeconds), 0, 'f', 3)
                  .arg(median(runSeconds), 0, 'f', 3)
                  .arg(ratioText(windowRatio))
                  .arg(ratioText(windowRatios[windowRatios.size() / 4]))
                  .arg(ratioText(windowRatios[(3 * windowRatios.size()) / 4]))
                  .arg(ratioText(runRatio)));

    // What the engine adds, without the network's noise: the same run with
    // the register's answers served from memory.
    TCannedTransport canned(requests, TBareClient(fakeRegister.caFile(), TSessionReuse::On).fetch(requests));
    fakeRegister.clearRequests();
    std::vector<double> cannedSeconds;
    for (int round = 0; round < options.engineRounds; ++round)
        cannedSeconds.push_back(timeRunThrough(canned, fakeRegister.baseUrl(), list));
    // The run's time with no network in it. As an example, 0.05 s for 1,000 members is 50 µs per
    // member.
    const double ownSeconds = median(cannedSeconds);
    printLine(QStringLiteral("the engine's own work, the answers served from memory: %1 ms for the run, %2 µs per "
                             "member, %3% of the bare loop's median time")
                  .arg(ownSeconds * 1000, 0, 'f', 1)
                  .arg(ownSeconds * 1e6 / list.memberCount, 0, 'f', 1)
                  .arg(100 * ownSeconds / median(bareSeconds), 0, 'f', 1));
    printLine(QStringLiteral("after: %1").arg(momentConditions()));
    // The run alone is held to the target of 1.15. The window's ratio is shown for information:
    // its target is "none" and both flags are false.
    return {{QStringLiteral("1. wall(run) / wall(bare), %1 members, loopback, the window's client lease, reports "
                            "counted")
                 .arg(list.memberCount),
             ratioText(runRatio), QStringLiteral("≤ 1.15"), true, runRatio <= 1.15},
            {QStringLiteral("1w. wall(run in the window) / wall(bare)"), ratioText(windowRatio), QStringLiteral("none"),
             false, false}};
}

TFigureLines latencyFigure(const TBenchOptions& options) {
    printHeading(QStringLiteral("2. Latency-bound throughput through a 25 ms each way delay proxy"));
    TFakeRegister fakeRegister;
    const TBenchList list{79, 2'000'000, options.latencyMembers};
    addToRegister(fakeRegister, list);
    // Forwards to the register's port, so it is declared after the register and goes away before
    // it. The handshakes can still be read from the register, because each connection ends there.
    TDelayProxy proxy(fakeRegister.port(), kOneWayDelay);
    // Built with the proxy's address; with the register's own the bare client would bypass the
    // delay.
    const std::vector<TBareRequest> requests = runRequestSequence(proxy.baseUrl(), list);
    const int memberCount = list.memberCount;
    // Kept as a double so that the floor below is calculated without integer division.
    const double listRequests = static_cast<double>(requests.size()) - memberCount;
    printLine(QStringLiteral("%1 members, %2 POSTs (%3 list pages), round trip %4 ms; the proxy adds one round trip "
                             "to every connection's set-up, as the TCP handshake would")
                  .arg(memberCount)
                  .arg(requests.size())
                  .arg(listRequests)
                  .arg(kRoundTripSeconds * 1000));

    // Each way is timed once here, without rounds: the added delay makes up most of the time and
    // is the same for each.
    const TTiming window = timeWindowRun(fakeRegister, proxy.baseUrl(), list);
    const double windowRate = memberCount / window.seconds;
    printLine(QStringLiteral("  the run in the window: %1 s, %2 members/s (%3)")
                  .arg(window.seconds, 0, 'f', 2)
                  .arg(windowRate, 0, 'f', 3)
                  .arg(handshakesText(window)));
    const TTiming run = timeRun(fakeRegister, proxy.baseUrl(), list);
    printLine(QStringLiteral("  the run alone, reports counted: %1 s, %2 members/s (%3)")
                  .arg(run.seconds, 0, 'f', 2)
                  .arg(memberCount / run.seconds, 0, 'f', 3)
                  .arg(handshakesText(run)));
    const TTiming bare = timeBare(fakeRegister, requests, TSessionReuse::On);
    printLine(QStringLiteral("  bare client, sessions resumed (what libcurl alone reaches): %1 s, %2 members/s (%3)")
                  .arg(bare.seconds, 0, 'f', 2)
                  .arg(memberCount / bare.seconds, 0, 'f', 3)
                  .arg(handshakesText(bare)));
    // The same requests with no session resumed, which shows what resumption is worth. The run has
    // to beat this rate by the factor in 2a.
    const TTiming full = timeBare(fakeRegister, requests, TSessionReuse::Off);
    const double fullRate = memberCount / full.seconds;
    printLine(QStringLiteral("  (a) bare client, full handshake every request: %1 s, %2 members/s (%3)")
                  .arg(full.seconds, 0, 'f', 2)
                  .arg(fullRate, 0, 'f', 3)
                  .arg(handshakesText(full)));

    // The floor counts the member's own request only; a run's members/s
    // above also pays for the list requests (one per page), so a run can
    // reach at most 20/21 of it.
    const double floorRate = 1.0 / (kRoundTripsPerResumedRequest * kRoundTripSeconds);
    // Spreads the time of the list requests over the members. Twenty members and one list page are
    // 21 requests of 0.15 s, or 3.15 s, which makes 6.349 members/s.
    const double floorWithLists = memberCount / ((memberCount + listRequests) * kRoundTripsPerResumedRequest *
                                                 kRoundTripSeconds);
    const double runRate = memberCount / run.seconds;
    const double versusFull = runRate / fullRate;
    const double versusFloor = runRate / floorRate;
    // Both rates include the list requests, so this ratio compares like with like, unlike the ones
    // against the floor.
    const double windowVersusBare = windowRate / (memberCount / bare.seconds);
    printLine(QStringLiteral("  (b) floor: %1 round trips per member = %2 members/s (with the list requests "
                             "counted too: %3 members/s)")
                  .arg(kRoundTripsPerResumedRequest)
                  .arg(floorRate, 0, 'f', 3)
                  .arg(floorWithLists, 0, 'f', 3));
    printLine(QStringLiteral("run / (a) %1, run / (b) %2; window / (a) %3, window / (b) %4, window / bare %5")
                  .arg(ratioText(versusFull), ratioText(versusFloor), ratioText(windowRate / fullRate),
                       ratioText(windowRate / floorRate), ratioText(windowVersusBare)));
    printLine(QStringLiteral("after: %1").arg(momentConditions()));
    // The 0.93 of 2b lies just under 20/21, about 0.952, the most a run can reach against this
    // floor, so some 2 % is left for the run's own work. The window's line has no target and is
    // only shown.
    return {{QStringLiteral("2a. members/s: run / full-handshake client, 50 ms round trip"), ratioText(versusFull),
             QStringLiteral("≥ 1.3"), true, versusFull >= 1.3},
            {QStringLiteral("2b. members/s: run / floor of 3 round trips per member"), ratioText(versusFloor),
             QStringLiteral("≥ 0.93"), true, versusFloor >= 0.93},
            {QStringLiteral("2w. members/s: run in the window / bare client, sessions resumed"),
             ratioText(windowVersusBare), QStringLiteral("none"), false, false}};
}
