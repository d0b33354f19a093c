/*
 * Measures in nanoseconds what one row of results costs: building a MemberRecord from two JSON
 * texts, writing it to a file, and both together, with and without the run's record. rowCostFigure
 * registers the benchmark functions, runs them through a TCapturingReporter and makes its report
 * line from the times that reporter kept under each benchmark's name. The functions share only the
 * constant texts below, so none depends on another having run first. Setup stands before the timed
 * loops and stays out of the figures.
 */
#include "Figures.h"
#include "MachineConditions.h"

#include "collections/TRunRecorder.h"
#include "register/TJsonReader.h"
#include "scraping/MemberRecord.h"
#include "results/TResultsFile.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

// Adjacent raw literals join into one JSON text with no line break between them. The id here is
// also the number that ends kLink, so both speak of the same member.
const QString kListItem = QStringLiteral(
    R"({"id":3000017,"short_description":"ООО &quot;СТРОЙМОНТАЖ-17&quot;","member_status":{"title":"Является членом"},)"
    R"("inn":"7800000017","registry_registration_date_time_string":"2011-03-15 00:00:00"})");
const QString kMemberInfo = QStringLiteral(
    R"({"data":{"phones":"+7 (812) 555-00-17","index":"190000","country":"Российская Федерация",)"
    R"("district":"г. Санкт-Петербург","locality":"Санкт-Петербург","street":"ул. Строителей","house":"д. 18",)"
    R"("building":"корп. 2","room":"оф. 305","director":"Иванов Иван Иванович","sro":{"full_description":)"
    R"("Саморегулируемая организация Ассоциация «Объединение строителей Санкт-Петербурга»"}}})");
const QString kLink = QStringLiteral("https://127.0.0.1:443/member/3000017");

// Keeps the console table and takes each benchmark's time per row.
class TCapturingReporter final : public benchmark::ConsoleReporter {
public:
    // Plain text: the output goes to files and the README as often as to a terminal.
    TCapturingReporter() : benchmark::ConsoleReporter(OO_None) {}

    // The library calls this with finished runs. The value kept is wall-clock time for one
    // iteration, in the benchmark's time unit, which is nanoseconds unless set otherwise; a later
    // run of the same name replaces the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        // The base class prints the table; without this call the results would be kept but not
        // shown.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

void buildRecord(benchmark::State& state) {
    // Parsed before the loop, so the figure covers the build alone. DoNotOptimize keeps the unread
    // result from being optimised away.
    const TJsonDocument item = TJsonDocument::parse(kListItem);
    const TJsonDocument info = TJsonDocument::parse(kMemberInfo);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildMemberRecord(item.root(), info.root(), kLink));
}

void writeRow(benchmark::State& state) {
    // Declared before the file, so the file object is destroyed before its folder is deleted. The
    // library may call the function several times while it settles the iteration count, and each
    // call starts with a new folder.
    QTemporaryDir folder;
    TResultsFile file(folder.filePath(QStringLiteral("data.csv")));
    const TJsonDocument item = TJsonDocument::parse(kListItem);
    const TJsonDocument info = TJsonDocument::parse(kMemberInfo);
    const MemberRecord record = buildMemberRecord(item.root(), info.root(), kLink);
    for (auto _ : state)
        file.writeRow(record.fields);
}

void buildRecordAndWriteRow(benchmark::State& state) {
    QTemporaryDir folder;
    TResultsFile file(folder.filePath(QStringLiteral("data.csv")));
    const TJsonDocument item = TJsonDocument::parse(kListItem);
    const TJsonDocument info = TJsonDocument::parse(kMemberInfo);
    for (auto _ : state)
        file.writeRow(buildMemberRecord(item.root(), info.root(), kLink).fields);
}

// As the run pays it: the row, and the record told the SRO name the row
// carried (a name already recorded costs a lookup, nothing written).
void buildRecordAndWriteRowWithRunRecord(benchmark::State& state) {
    QTemporaryDir folder;
    const QString resultsPath = folder.filePath(QStringLiteral("data.csv"));
    TResultsFile file(resultsPath);
    const QString address = QStringLiteral("https://127.0.0.1:443/sro/78/member/list");
    TRunRecorder recorder(resultsPath, {address}, {}, QDateTime::currentDateTime(), [](const QString&) {});
    const TJsonDocument item = TJsonDocument::parse(kListItem);
    const TJsonDocument info = TJsonDocument::parse(kMemberInfo);
    for (auto _ : state) {
        const MemberRecord record = buildMemberRecord(item.root(), info.root(), kLink);
        file.writeRow(record.fields);
        // Address and name are the same in each round, so from the second round on this times the
        // repeated name.
        recorder.sroSeen(address, record.fields[ResultsColumns::Sro]);
    }
}

// Not part of the row, but paid once per member as well.
void parseMemberInfo(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TJsonDocument::parse(kMemberInfo));
}

}  // namespace

TFigureLines rowCostFigure(const TBenchOptions& options) {
    printHeading(QStringLiteral("5. Per-row cost: building a MemberRecord and writing its row (Google Benchmark)"));
    const std::string minTime = "--benchmark_min_time=" + std::to_string(options.rowMinSeconds);
    // Initialize wants arguments as main gets them: the program name, the flags, then a null that
    // the count of 2 leaves out.
    std::string program = "bench_orvanta";
    char* arguments[] = {program.data(), const_cast<char*>(minTime.c_str()), nullptr};
    int argumentCount = 2;
    benchmark::Initialize(&argumentCount, arguments);
    benchmark::RegisterBenchmark("MemberRecord build", buildRecord);
    benchmark::RegisterBenchmark("row write", writeRow);
    benchmark::RegisterBenchmark("MemberRecord build + row write", buildRecordAndWriteRow);
    benchmark::RegisterBenchmark("MemberRecord build + row write + run record", buildRecordAndWriteRowWithRunRecord);
    benchmark::RegisterBenchmark("member info parse (not in the row)", parseMemberInfo);
    TCapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printLine(QStringLiteral("after: %1").arg(momentConditions()));
    // The name must match the registered one to the letter, since operator[] adds a missing name
    // with 0 and would give "0 ns". A time of 1234.6 becomes "1235 ns".
    const auto timeOf = [&](const char* name) { return QStringLiteral("%1 ns").arg(reporter.nanoseconds[name], 0, 'f', 0); };
    return {{QStringLiteral("5. MemberRecord build + row write, per row"),
             QStringLiteral("%1 (build %2, write %3); with the run's record %4")
                 .arg(timeOf("MemberRecord build + row write"), timeOf("MemberRecord build"), timeOf("row write"),
                      timeOf("MemberRecord build + row write + run record")),
             QStringLiteral("none"), false, false}};
}
