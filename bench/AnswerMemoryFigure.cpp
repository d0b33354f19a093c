/*
 * Measures the peak memory of a process that reads one answer of the largest size the HTTP client
 * accepts. For each make-up the benchmark process fills an answer up to that size, serves it from
 * the fake register and starts a child that fetches and parses it. The child prints its memory
 * before the request, its peak and whether the read worked as key=value text, which the parent
 * turns into printed lines and one figure. The size comes from the client's default settings,
 * which the child keeps too, so both sides work to the same limit.
 */
#include "Figures.h"
#include "FigureChild.h"
#include "MachineConditions.h"

#include "register/RegisterApi.h"
#include "register/THttpClient.h"
#include "register/TRegisterTransport.h"
#include "register/TRequestFailure.h"

#include "support/TCurlGlobal.h"
#include "support/TFakeRegister.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kChildTimeoutMilliseconds = 5 * 60 * 1000;
// What the register's answers are read into may reach this at most.
constexpr double kPeakTargetMegabytes = 300;

// One answer, as large as the client accepts, of a given make-up.
struct TAnswerShape {
    const char* name;
    const char* path;
    std::string contentType;
    // The answer's opening, one repeated part, its closing.
    std::string opening;
    std::string part;
    std::string closing;
};

// Repeats the part as often as it fits whole between opening and closing, so the body stays within
// the asked size as long as that size holds the opening and closing themselves. For the array of
// empty objects and 20 bytes, 9 of opening and 2 of closing leave room for 9, which is three
// parts; without the last comma the body is 19 bytes.
std::string fill(const TAnswerShape& shape, qint64 bytes) {
    std::string body = shape.opening;
    const qint64 room = bytes - static_cast<qint64>(shape.opening.size() + shape.closing.size());
    const qint64 parts = room / static_cast<qint64>(shape.part.size());
    body.reserve(static_cast<std::size_t>(bytes));
    for (qint64 index = 0; index < parts; ++index) {
        body += shape.part;
    }
    // A comma right before the closing bracket would not be valid JSON. A part that ends
    // otherwise, such as the Cyrillic text with its space, stays whole.
    if (!body.empty() && body.back() == ',')
        body.pop_back();
    body += shape.closing;
    return body;
}

// "Санкт-Петербург" in Windows-1251.
const std::string kCyrillic1251 = "\xD1\xE0\xED\xEA\xF2-\xCF\xE5\xF2\xE5\xF0\xE1\xF3\xF0\xE3 ";

std::vector<TAnswerShape> shapes() {
    return {
        // A member list page of the register's kind, with ever more items.
        {"list page of register items (UTF-8)", "/answer/list", "application/json; charset=utf-8",
         R"({"data":{"count":1,"countPages":1,"data":[)",
         R"({"id":3000001,"short_description":"ООО &quot;СТРОЙМОНТАЖ-1&quot;","member_status":{"title":"Является членом"},)"
         R"("inn":"0780000001","registry_registration_date_time_string":"2011-03-15 00:00:00"},)",
         "]}}"},
        // A member info with one long Cyrillic text in Windows-1251: decoded
        // to UTF-16 before it is parsed.
        {"member info, one Windows-1251 text", "/answer/text", "application/json; charset=windows-1251",
         R"({"data":{"phones":"+7 812","director":")", kCyrillic1251, R"("}})"},
        // The densest DOM a JSON text can make: an empty object every 3 bytes.
        {"array of empty objects", "/answer/dense", "application/json; charset=utf-8", R"({"data":[)", "{},", "]}"},
    };
}

struct TAnswerRun {
    long long peakKilobytes = 0;
    long long startKilobytes = 0;
    bool read = false;
};

// The child gets the answer's full address and the CA file its client needs for the fake
// register's certificate. The keys read here must match the ones answerRunChild prints.
TAnswerRun runChild(const TFakeRegister& fakeRegister, const TAnswerShape& shape) {
    TChildValues values = runFigureChild({QString::fromLatin1(kAnswerRunSwitch), fakeRegister.caFile(),
                                          fakeRegister.baseUrl() + QString::fromLatin1(shape.path)},
                                         QStringLiteral("the answer's child process"), kChildTimeoutMilliseconds);
    TAnswerRun result;
    result.peakKilobytes = static_cast<long long>(values[QStringLiteral("peak_kb")]);
    result.startKilobytes = static_cast<long long>(values[QStringLiteral("start_kb")]);
    result.read = values[QStringLiteral("read")] == 1;
    return result;
}

// Divides by 1024, so the target of 300 is compared in the same binary unit.
double megabytes(long long kilobytes) { return static_cast<double>(kilobytes) / 1024.0; }

} // namespace

TFigureLines answerMemoryFigure(const TBenchOptions&) {
    const qint64 cap = THttpClientSettings{}.maxResponseBytes;
    printHeading(QStringLiteral("8. Memory: peak RSS of reading one answer of the largest size the client accepts"));
    printLine(QStringLiteral("Each answer is read in a fresh process: the real client, the body, its text where the "
                             "charset asks for decoding, the JSON document the run reads; %1 bytes each.")
                  .arg(cap));
    TFakeRegister fakeRegister;
    double worst = 0;
    bool allRead = true;
    for (const TAnswerShape& shape : shapes()) {
        TFakeResponse response;
        response.body = fill(shape, cap);
        response.contentType = shape.contentType;
        fakeRegister.handle(shape.path, [response](const TRecordedRequest&) { return response; });
        const TAnswerRun run = runChild(fakeRegister, shape);
        // A small answer takes the large one's place once the child is done, so that the large
        // bodies do not pile up in this process from shape to shape.
        fakeRegister.handle(shape.path, [](const TRecordedRequest&) { return TFakeResponse::json("{}"); });
        // A read that fails early may use little memory, so the target counts as met only when
        // every answer was read.
        allRead = allRead && run.read;
        worst = std::max(worst, megabytes(run.peakKilobytes));
        printLine(QStringLiteral("  %1: peak RSS %2 MB (%3 MB before the request)%4")
                      .arg(QString::fromLatin1(shape.name))
                      .arg(megabytes(run.peakKilobytes), 0, 'f', 1)
                      .arg(megabytes(run.startKilobytes), 0, 'f', 1)
                      .arg(run.read ? QString() : QStringLiteral(", NOT READ")));
    }
    printLine(QStringLiteral("after: %1").arg(momentConditions()));
    return {{QStringLiteral("8. peak RSS reading one %1 MiB answer, worst make-up").arg(cap / (1024 * 1024)),
             QStringLiteral("%1 MB").arg(worst, 0, 'f', 1), QStringLiteral("≤ %1 MB").arg(kPeakTargetMegabytes),
             true, allRead && worst <= kPeakTargetMegabytes}};
}

int answerRunChild(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s %s <CA file> <address>\n", argv[0], kAnswerRunSwitch);
        return 2;
    }
    // Declared before the client so that it is destroyed after it.
    const TCurlGlobal curlGlobal;
    THttpClientSettings settings;
    settings.caFile = QString::fromLocal8Bit(argv[2]);
    THttpClient client(settings);
    const auto lease = client.tryAcquire();
    // Taken once the client and its lease exist, so the distance to the peak is what the request
    // and the parsing add.
    const long long startKilobytes = statusKilobytes("VmRSS:");
    bool read = false;
    try {
        // As the run reads a member info: the body, then the register's document.
        const TJsonDocument document =
            lease->post(QString::fromLocal8Bit(argv[3]), memberInfoRequestBody(),
                        apiBytes(RegisterHeaders::ContentTypeJsonUtf8))
                .registerDocument();
        read = document.root().at("data").exists();
    } catch (const TFailure& failure) {
        std::fprintf(stderr, "%s\n", failure.message().toLocal8Bit().constData());
    }
    // VmHWM is the process's high-water mark, so it still includes the document freed at the end
    // of the try block. A failed read also ends with exit code 0; read=0 tells the parent.
    std::printf("peak_kb=%lld start_kb=%lld read=%d\n", statusKilobytes("VmHWM:"), startKilobytes, read ? 1 : 0);
    return 0;
}
