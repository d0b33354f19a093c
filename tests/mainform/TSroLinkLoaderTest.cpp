// The SRO link loader and the background request it sends its pages with.

#include "TWindowHarness.h"

#include "mainform/TBackgroundRequest.h"
#include "platform/TextFile.h"
#include "register/RegisterApi.h"
#include "register/THttpClient.h"
#include "register/TRegisterTransport.h"
#include "support/TFakeRegister.h"

#include <QDir>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {

// Upper bound only: the QTRY macros run the event loop and go on as soon as their condition holds,
// so a passing test does not wait this long.
constexpr int kLoadTimeoutMilliseconds = 30000;
// Must agree with the "pageCount":"100" that loadsEverySro expects in each request body, or the
// fake would cut its pages differently from what the window asks for.
constexpr int kSroPageSize = 100;
// Two lines on a host that the fake register never uses, so a list that was left alone cannot be
// mistaken for a loaded one.
const QString kStaleText = QStringLiteral("старый список\nhttps://example.invalid/sro/1/member/list");
const QStringList kStaleLines = kStaleText.split(QLatin1Char('\n'));

// Index 0 gives 5000 and index 249 gives 5249. The served pages and the expected addresses both
// take their ids from here, so they cannot drift apart.
long long sroId(int index) { return 5000 + index; }

// One page of an SRO list of the given length, as the register answers it.
TFakeResponse sroListPage(int sroCount, int page) {
    // Made an array explicitly: a default json value with nothing pushed into it would be dumped
    // as null, while an empty register has to answer with [].
    nlohmann::json items = nlohmann::json::array();
    // Pages count from 1. For 250 SROs page 3 covers indexes 200 to 249, because the upper bound
    // is the smaller of 250 and 300.
    for (int index = (page - 1) * kSroPageSize; index < std::min(sroCount, page * kSroPageSize); ++index) {
        items.push_back({{"id", sroId(index)}, {"full_description", "СРО"}});
    }
    // Rounds up: 250 SROs give 349 / 100 = 3 pages, 40 give 1, and 0 give 99 / 100 = 0.
    const int pageCount = (sroCount + kSroPageSize - 1) / kSroPageSize;
    return TFakeResponse::json(
        nlohmann::json{{"data", {{"count", sroCount}, {"countPages", pageCount}, {"data", items}}}}.dump());
}

int pageOf(const TRecordedRequest& request) {
    // An object without "page" yields 0, which is no real page number. In loadsEverySro such a
    // request would equal a failingPage of 0 and be answered with an error, so a missing page
    // number does not pass unnoticed.
    return nlohmann::json::parse(request.body, nullptr, false).value("page", 0);
}

// The status matters to loadsEverySro, which looks for "500" in the logged error.
TFakeResponse serverError() {
    TFakeResponse response;
    response.status = 500;
    response.contentType = "text/plain";
    response.body = "failure";
    return response;
}

// The range is half open: from 0 to 100 gives the addresses of indexes 0 to 99, and equal bounds
// give an empty list.
QStringList sroAddresses(const QString& baseUrl, int from, int to) {
    QStringList addresses;
    for (int index = from; index < to; ++index) {
        addresses.append(baseUrl + QStringLiteral("/sro/%1/member/list").arg(sroId(index)));
    }
    return addresses;
}

// What "urls.txt" holds, read the way the window reads it back.
QStringList savedUrlLines(const TWindowHarness& harness) {
    // Empty parts are kept, so a line break after the last address would appear as an extra empty
    // line and fail the comparison.
    return readTextFile(harness.urlsFile()).text.split(QStringLiteral("\r\n"));
}

enum class TOutcome { Respond, Fail };

}  // namespace

// Lets a test data column and QFETCH carry the enum. The macro has to stand outside any namespace
// and before the first use of the type in a column.
Q_DECLARE_METATYPE(TOutcome)

class TSroLinkLoaderTest : public QObject {
    Q_OBJECT

private slots:
    void loadsEverySro_data();
    void loadsEverySro();
    void startIsRefusedDuringLoad();
    void loadIsRefusedDuringRun();
    void closingDuringLoadKeepsWhatWasLoaded_data();
    void closingDuringLoadKeepsWhatWasLoaded();
    void backgroundRequestReportsToLiveReceiverOnly_data();
    void backgroundRequestReportsToLiveReceiverOnly();
};

// Qt Test calls this before loadsEverySro and then runs that test once for each row, matching the
// columns to QFETCH by name and type.
void TSroLinkLoaderTest::loadsEverySro_data() {
    QTest::addColumn<int>("sroCount");
    QTest::addColumn<int>("failingPage");  // 0: none
    QTest::addColumn<bool>("offline");     // no register listens at all
    QTest::addColumn<int>("expectedRequests");
    // Loaded SRO indexes: from, to, from, to...; none: the list keeps what it held.
    QTest::addColumn<QList<int>>("expectedRange");

    QTest::newRow("250 SROs in three pages") << 250 << 0 << false << 3 << QList<int>{0, 250};
    QTest::newRow("one page") << 40 << 0 << false << 1 << QList<int>{0, 40};
    QTest::newRow("an empty register keeps the list") << 0 << 0 << false << 1 << QList<int>{};
    // One request only: the page count comes with an answer, so after a failed first page there is
    // nothing to go on with.
    QTest::newRow("a failed first page keeps the list") << 250 << 1 << false << 1 << QList<int>{};
    // The handler is never reached here. failingPage is 1 only so that the checks expect one
    // logged error, and no request can be recorded.
    QTest::newRow("offline keeps the list") << 250 << 1 << true << 0 << QList<int>{};
    // Page 2 holds indexes 100 to 199, so 0 to 99 and 200 to 249 remain. All three pages are still
    // asked for, since page 1 has already told the count.
    QTest::newRow("a failed middle page is passed over") << 250 << 2 << false << 3 << QList<int>{0, 100, 200, 250};
}

void TSroLinkLoaderTest::loadsEverySro() {
    QFETCH(int, sroCount);
    QFETCH(int, failingPage);
    QFETCH(bool, offline);
    QFETCH(int, expectedRequests);
    QFETCH(QList<int>, expectedRange);

    TFakeRegister fake;
    fake.handle("/api/sro/list", [=](const TRecordedRequest& request) {
        const int page = pageOf(request);
        // Pages start at 1, so a failingPage of 0 matches none of them.
        return page == failingPage ? serverError() : sroListPage(sroCount, page);
    });
    TWindowHarness harness(offline ? kUnusedBaseUrl : fake.baseUrl(), fake.caFile());
    TMainForm& form = harness.create();
    form.show();
    harness.urlsMemo()->setPlainText(kStaleText);
    auto* loadButton = harness.control<QPushButton>("Button1");

    QTest::mouseClick(loadButton, Qt::LeftButton);
    // The click is handled before mouseClick returns, so the button must be disabled at once and
    // not only when the first answer comes.
    QVERIFY(!loadButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!form.hasBackgroundWork(), kLoadTimeoutMilliseconds);
    QVERIFY(loadButton->isEnabled());

    QStringList expected;
    // Takes the bounds in pairs: {0, 100, 200, 250} gives 100 addresses and then 50. An empty
    // range skips the loop and leaves the expectation to the stale lines below.
    for (qsizetype index = 0; index + 1 < expectedRange.size(); index += 2) {
        expected += sroAddresses(fake.baseUrl(), expectedRange.at(index), expectedRange.at(index + 1));
    }
    if (expected.isEmpty()) {
        expected = kStaleLines;
    }
    QCOMPARE(harness.urlLines(), expected);

    const std::vector<TRecordedRequest> requests = fake.requests();
    QCOMPARE(static_cast<int>(requests.size()), expectedRequests);
    // Requests must come in page order: the one at index 0 asks for page 1. The body is compared
    // as text, so key order and the quotes around 100 count too.
    for (std::size_t index = 0; index < requests.size(); ++index) {
        QCOMPARE(requests[index].method, std::string("POST"));
        QCOMPARE(requests[index].path, std::string("/api/sro/list"));
        QCOMPARE(requests[index].body, R"({"filters":{},"page":)" + std::to_string(index + 1) +
                                           R"(,"pageCount":"100","sortBy":{}})");
        QVERIFY(requests[index].header("Content-Type").starts_with("application/json"));
    }

    // A load that brings nothing says so, whether a page failed or the
    // register listed no SRO at all.
    const QStringList errors = harness.logLines().filter(QRegularExpression(QStringLiteral("^Ошибка: ")));
    const bool emptyRegister = sroCount == 0 && failingPage == 0;
    // One error line is expected for a failed page, even when other pages loaded, and one for an
    // empty register; otherwise none.
    QCOMPARE(errors.size(), failingPage == 0 && !emptyRegister ? 0 : 1);
    // Offline there is no HTTP answer, hence no status to look for in the message.
    if (failingPage != 0 && !offline) {
        QVERIFY2(errors.front().contains(QStringLiteral("500")), qPrintable(errors.front()));
    }
    if (emptyRegister) {
        QCOMPARE(errors.front(), QStringLiteral("Ошибка: В реестре не найдено ни одной СРО"));
    }

    // Closing writes the list to disk, so the file has to match the window both after a load and
    // when the old lines were kept.
    QVERIFY(form.close());
    QCOMPARE(savedUrlLines(harness), expected);
}

void TSroLinkLoaderTest::startIsRefusedDuringLoad() {
    TFakeRegister fake;
    auto gate = std::make_shared<TGate>();
    // A failed check returns from the test before gate->release() is reached. Declared after the
    // fake, this guard is destroyed before it, so the handler is not left waiting at the gate
    // while the fake shuts down.
    const TGateRelease releaseOnExit(gate);
    fake.handle("/api/sro/list", [gate](const TRecordedRequest& request) {
        gate->wait();
        return sroListPage(3, pageOf(request));
    });
    TWindowHarness harness(fake.baseUrl(), fake.caFile());
    TMainForm& form = harness.create();
    form.show();

    QTest::mouseClick(harness.control<QPushButton>("Button1"), Qt::LeftButton);
    // One arrival at the gate means the page request is in flight and stays so, which makes the
    // Start click below fall inside the load.
    QTRY_COMPARE(gate->arrivals(), 1);
    // The list is empty now; give Start an address so that only the load stops it.
    harness.urlsMemo()->setPlainText(fake.baseUrl() + QStringLiteral("/sro/78/member/list"));
    QTest::mouseClick(harness.control<QPushButton>("StartButton"), Qt::LeftButton);
    QVERIFY(isStampedLine(harness.logLines().constLast(), QStringLiteral("Дождитесь окончания загрузки ссылок на все СРО")));

    gate->release();
    QTRY_VERIFY_WITH_TIMEOUT(!form.hasBackgroundWork(), kLoadTimeoutMilliseconds);
    // Three SROs fit on one page, so the load alone accounts for a single request; a run that had
    // started would have added its own.
    QCOMPARE(fake.requestCount(), std::size_t{1});
    QVERIFY(QDir(harness.folder()).entryList({QStringLiteral("data*.csv")}).isEmpty());
}

void TSroLinkLoaderTest::loadIsRefusedDuringRun() {
    TFakeRegister fake;
    TFakeMember member;
    member.id = 1;
    member.shortDescription = "ООО Один";
    fake.addMember(78, member);
    auto gate = std::make_shared<TGate>();
    const TGateRelease releaseOnExit(gate);
    // Holding the member's details keeps the run unfinished for as long as the test needs it.
    fake.handle("/api/member/1/info", [gate](const TRecordedRequest&) {
        gate->wait();
        return TFakeResponse::json(R"({"data":{"sro":{}}})");
    });
    TWindowHarness harness(fake.baseUrl(), fake.caFile());
    TMainForm& form = harness.create();
    form.show();
    harness.control<QSpinBox>("IntervalSpinEdit")->setValue(0);
    const QString addresses = harness.urlsMemo()->toPlainText();

    QTest::mouseClick(harness.control<QPushButton>("StartButton"), Qt::LeftButton);
    QTRY_COMPARE(gate->arrivals(), 1);
    QTest::mouseClick(harness.control<QPushButton>("Button1"), Qt::LeftButton);
    QVERIFY(isStampedLine(harness.logLines().constLast(),
                          QStringLiteral("Ссылки на все СРО можно загрузить, когда запуск закончится")));
    QCOMPARE(harness.urlsMemo()->toPlainText(), addresses);

    gate->release();
    QTRY_VERIFY_WITH_TIMEOUT(!form.hasBackgroundWork(), kLoadTimeoutMilliseconds);
    // Checked once the work has ended, so a list request that was merely put off until after the
    // run would be found as well.
    for (const TRecordedRequest& request : fake.requests()) {
        QVERIFY(request.path != "/api/sro/list");
    }
}

void TSroLinkLoaderTest::closingDuringLoadKeepsWhatWasLoaded_data() {
    QTest::addColumn<int>("heldPage");
    QTest::addColumn<int>("loadedSros");  // 0: the list keeps what it held

    QTest::newRow("while the first page is in flight") << 1 << 0;
    // Page 1 has been answered by then and brought indexes 0 to 99.
    QTest::newRow("while the second page is in flight") << 2 << 100;
}

void TSroLinkLoaderTest::closingDuringLoadKeepsWhatWasLoaded() {
    QFETCH(int, heldPage);
    QFETCH(int, loadedSros);

    TFakeRegister fake;
    auto gate = std::make_shared<TGate>();
    const TGateRelease releaseOnExit(gate);
    fake.handle("/api/sro/list", [gate, heldPage](const TRecordedRequest& request) {
        const int page = pageOf(request);
        // Only the held page waits; an earlier one is answered at once, so the load gets as far as
        // heldPage by itself.
        if (page == heldPage) {
            gate->wait();
        }
        return sroListPage(250, page);
    });
    TWindowHarness harness(fake.baseUrl(), fake.caFile());
    TMainForm& form = harness.create();
    form.show();
    harness.urlsMemo()->setPlainText(kStaleText);

    QTest::mouseClick(harness.control<QPushButton>("Button1"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), 1, kLoadTimeoutMilliseconds);
    const QStringList loaded = loadedSros == 0 ? kStaleLines : sroAddresses(fake.baseUrl(), 0, loadedSros);
    // Compared without waiting: the addresses of a page must be in the list before the next page
    // is requested. With page 2 at the gate, the 100 from page 1 are already there.
    QCOMPARE(harness.urlLines(), loaded);

    QVERIFY(form.close());
    QCOMPARE(savedUrlLines(harness), loaded);
    // Closing neither waits for the held answer nor drops the request: the window has closed and
    // saved while the work is still pending.
    QVERIFY(form.hasBackgroundWork());

    // The answer comes after the close: the list stays as saved, and no
    // further page is asked for.
    gate->release();
    QTRY_VERIFY_WITH_TIMEOUT(!form.hasBackgroundWork(), kLoadTimeoutMilliseconds);
    QCOMPARE(harness.urlLines(), loaded);
    // With page 1 held one request is made in all, with page 2 held two, though the register
    // reports three pages.
    QCOMPARE(fake.requestCount(), static_cast<std::size_t>(heldPage));
}

void TSroLinkLoaderTest::backgroundRequestReportsToLiveReceiverOnly_data() {
    QTest::addColumn<TOutcome>("outcome");
    QTest::addColumn<bool>("receiverDestroyed");

    QTest::newRow("response to a live receiver") << TOutcome::Respond << false;
    QTest::newRow("failure to a live receiver") << TOutcome::Fail << false;
    QTest::newRow("response after the receiver is gone") << TOutcome::Respond << true;
    QTest::newRow("failure after the receiver is gone") << TOutcome::Fail << true;
}

// The window's way: a lease on the one client, posted from a thread of its
// own, against the loopback register held at the gate.
void TSroLinkLoaderTest::backgroundRequestReportsToLiveReceiverOnly() {
    QFETCH(TOutcome, outcome);
    QFETCH(bool, receiverDestroyed);

    TFakeRegister fake;
    auto gate = std::make_shared<TGate>();
    const TGateRelease releaseOnExit(gate);
    fake.handle("/api/sro/list", [gate, outcome](const TRecordedRequest&) {
        gate->wait();
        if (outcome == TOutcome::Fail) {
            TFakeResponse response;
            // An answer with an error status has to arrive through the failure callback, with the
            // status in its message.
            response.status = 404;
            response.contentType = "text/plain";
            return response;
        }
        return TFakeResponse::json(R"({"data":"ответ"})");
    });
    THttpClientSettings settings;
    settings.caFile = fake.caFile();
    THttpClient client(settings);
    auto receiver = std::make_unique<QObject>();
    QStringList responses;
    QStringList failures;
    // Starts as true, so the last check also fails if no callback ever ran.
    bool leasedInCallback = true;

    // The lease is moved into the request below. The test keeps no share of it, so the client
    // becomes free only when the request lets go.
    std::shared_ptr<THttpClient::TLease> lease = client.tryAcquire();
    QVERIFY(lease);
    TBackgroundRequest::post(
        std::move(lease), sroListAddress(fake.baseUrl()), "{}", "application/json", receiver.get(),
        [&](const TRegisterResponse& response) {
            leasedInCallback = client.isLeased();
            responses.append(response.text());
        },
        [&](const QString& message, long) {
            leasedInCallback = client.isLeased();
            failures.append(message);
        });
    QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), 1, kLoadTimeoutMilliseconds);
    QVERIFY(client.isLeased());
    if (receiverDestroyed) {
        // Destroyed while the answer is still held, so the outcome always comes after the receiver
        // is gone.
        receiver.reset();
    }
    gate->release();
    // The lease is the one sign of completion that works in every row, since without a receiver no
    // callback tells that the request has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!client.isLeased(), kLoadTimeoutMilliseconds);

    if (receiverDestroyed) {
        // Give a stray queued call every chance to arrive.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(responses.isEmpty());
        QVERIFY(failures.isEmpty());
        return;
    }
    if (outcome == TOutcome::Respond) {
        // The client may be free before the callback has been delivered, so this waits for the
        // response instead of comparing at once.
        QTRY_COMPARE(responses, QStringList{QStringLiteral(R"({"data":"ответ"})")});
        QVERIFY(failures.isEmpty());
    } else {
        QTRY_COMPARE(failures.size(), 1);
        QVERIFY2(failures.front().contains(QStringLiteral("404")), qPrintable(failures.front()));
        QVERIFY(responses.isEmpty());
    }
    // The client is free again by the time the receiver hears the outcome.
    QVERIFY(!leasedInCallback);
}

int runSroLinkLoaderTests(int argc, char** argv) {
    TSroLinkLoaderTest test;
    // qExec returns 0 when all tests passed, and the caller gets that result unchanged.
    return QTest::qExec(&test, argc, argv);
}

#include "TSroLinkLoaderTest.moc"
