// The SRO link loader and the background request it sends its pages with.

#include "TWindowHarness.h"

#include "mainform/TBackgroundRequest.h"
#include "platform/TFailure.h"
#include "register/TRegisterTransport.h"
#include "support/TFakeRegister.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <nlohmann/json.hpp>

#include <atomic>

namespace {

constexpr int kLoadTimeoutMilliseconds = 30000;
constexpr int kSroPageSize = 100;
const QString kStaleText = QStringLiteral("старый список\nhttps://example.invalid/sro/1/member/list");

long long sroId(int index) { return 5000 + index; }

// One page of an SRO list of the given length, as the register answers it.
TFakeResponse sroListPage(int sroCount, int page) {
    nlohmann::json items = nlohmann::json::array();
    for (int index = (page - 1) * kSroPageSize; index < std::min(sroCount, page * kSroPageSize); ++index) {
        items.push_back({{"id", sroId(index)}, {"full_description", "СРО"}});
    }
    const int pageCount = (sroCount + kSroPageSize - 1) / kSroPageSize;
    return TFakeResponse::json(
        nlohmann::json{{"data", {{"count", sroCount}, {"countPages", pageCount}, {"data", items}}}}.dump());
}

int pageOf(const TRecordedRequest& request) {
    return nlohmann::json::parse(request.body, nullptr, false).value("page", 0);
}

TFakeResponse serverError() {
    TFakeResponse response;
    response.status = 500;
    response.contentType = "text/plain";
    response.body = "failure";
    return response;
}

QStringList sroAddresses(const QString& baseUrl, int from, int to) {
    QStringList addresses;
    for (int index = from; index < to; ++index) {
        addresses.append(baseUrl + QStringLiteral("/sro/%1/member/list").arg(sroId(index)));
    }
    return addresses;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers one POST when the test opens the gate; tells when it is gone.
class TGatedTransport final : public TRegisterTransport {
public:
    enum class TOutcome { Respond, Fail };

    TGatedTransport(std::shared_ptr<TGate> gate, TOutcome outcome, std::shared_ptr<std::atomic<bool>> destroyed)
        : m_gate(std::move(gate)), m_outcome(outcome), m_destroyed(std::move(destroyed)) {}
    ~TGatedTransport() override { m_destroyed->store(true); }

    TRegisterResponse post(const QString& address, const QByteArray&, const QByteArray&) override {
        m_gate->wait();
        if (m_outcome == TOutcome::Fail) {
            throw TFailure(QStringLiteral("нет связи с ") + address);
        }
        return {(QStringLiteral("ответ с ") + address).toUtf8(), QByteArrayLiteral("text/plain; charset=utf-8")};
    }
    void setUserAgent(const QByteArray&) override {}

private:
    std::shared_ptr<TGate> m_gate;
    TOutcome m_outcome;
    std::shared_ptr<std::atomic<bool>> m_destroyed;
};

}  // namespace

Q_DECLARE_METATYPE(TGatedTransport::TOutcome)

class TSroLinkLoaderTest : public QObject {
    Q_OBJECT

private slots:
    void loadsEverySro_data();
    void loadsEverySro();
    void startIsRefusedDuringLoad();
    void loadIsRefusedDuringRun();
    void closingDuringLoadKeepsWhatWasLoaded();
    void backgroundRequestReportsToLiveReceiverOnly_data();
    void backgroundRequestReportsToLiveReceiverOnly();
};

void TSroLinkLoaderTest::loadsEverySro_data() {
    QTest::addColumn<int>("sroCount");
    QTest::addColumn<int>("failingPage");  // 0: none
    QTest::addColumn<int>("expectedRequests");
    QTest::addColumn<QList<int>>("expectedRange");  // loaded SRO indexes: from, to, from, to...

    QTest::newRow("250 SROs in three pages") << 250 << 0 << 3 << QList<int>{0, 250};
    QTest::newRow("one page") << 40 << 0 << 1 << QList<int>{0, 40};
    QTest::newRow("an empty register") << 0 << 0 << 1 << QList<int>{};
    QTest::newRow("a failed first page ends the load") << 250 << 1 << 1 << QList<int>{};
    QTest::newRow("a failed middle page is passed over") << 250 << 2 << 3 << QList<int>{0, 100, 200, 250};
}

void TSroLinkLoaderTest::loadsEverySro() {
    QFETCH(int, sroCount);
    QFETCH(int, failingPage);
    QFETCH(int, expectedRequests);
    QFETCH(QList<int>, expectedRange);

    TFakeRegister fake;
    fake.handle("/api/sro/list", [=](const TRecordedRequest& request) {
        const int page = pageOf(request);
        return page == failingPage ? serverError() : sroListPage(sroCount, page);
    });
    TWindowHarness harness(fake.baseUrl(), fake.caFile());
    TMainForm& form = harness.create();
    form.show();
    harness.urlsMemo()->setPlainText(kStaleText);
    auto* loadButton = harness.control<QPushButton>("Button1");

    QTest::mouseClick(loadButton, Qt::LeftButton);
    QVERIFY(!loadButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!form.hasBackgroundWork(), kLoadTimeoutMilliseconds);
    QVERIFY(loadButton->isEnabled());

    QStringList expected;
    for (qsizetype index = 0; index + 1 < expectedRange.size(); index += 2) {
        expected += sroAddresses(fake.baseUrl(), expectedRange.at(index), expectedRange.at(index + 1));
    }
    QCOMPARE(harness.urlLines(), expected);

    const std::vector<TRecordedRequest> requests = fake.requests();
    QCOMPARE(static_cast<int>(requests.size()), expectedRequests);
    for (std::size_t index = 0; index < requests.size(); ++index) {
        QCOMPARE(requests[index].method, std::string("POST"));
        QCOMPARE(requests[index].path, std::string("/api/sro/list"));
        QCOMPARE(requests[index].body, R"({"filters":{},"page":)" + std::to_string(index + 1) +
                                           R"(,"pageCount":"100","sortBy":{}})");
        QVERIFY(requests[index].header("Content-Type").starts_with("application/json"));
    }

    const QStringList errors = harness.logLines().filter(QRegularExpression(QStringLiteral("^Ошибка: ")));
    QCOMPARE(errors.size(), failingPage == 0 ? 0 : 1);
    if (failingPage != 0) {
        QVERIFY2(errors.front().contains(QStringLiteral("500")), qPrintable(errors.front()));
    }
}

void TSroLinkLoaderTest::startIsRefusedDuringLoad() {
    TFakeRegister fake;
    auto gate = std::make_shared<TGate>();
    const TGateRelease releaseOnExit(gate);
    fake.handle("/api/sro/list", [gate](const TRecordedRequest& request) {
        gate->wait();
        return sroListPage(3, pageOf(request));
    });
    TWindowHarness harness(fake.baseUrl(), fake.caFile());
    TMainForm& form = harness.create();
    form.show();

    QTest::mouseClick(harness.control<QPushButton>("Button1"), Qt::LeftButton);
    QTRY_COMPARE(gate->arrivals(), 1);
    // The list is empty now; give Start an address so that only the load stops it.
    harness.urlsMemo()->setPlainText(fake.baseUrl() + QStringLiteral("/sro/78/member/list"));
    QTest::mouseClick(harness.control<QPushButton>("StartButton"), Qt::LeftButton);
    QVERIFY(isStampedLine(harness.logLines().constLast(), QStringLiteral("Дождитесь окончания загрузки ссылок на все СРО")));

    gate->release();
    QTRY_VERIFY_WITH_TIMEOUT(!form.hasBackgroundWork(), kLoadTimeoutMilliseconds);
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
                          QStringLiteral("Ссылки на все СРО можно загрузить, когда парсер закончит работу")));
    QCOMPARE(harness.urlsMemo()->toPlainText(), addresses);

    gate->release();
    QTRY_VERIFY_WITH_TIMEOUT(!form.hasBackgroundWork(), kLoadTimeoutMilliseconds);
    for (const TRecordedRequest& request : fake.requests()) {
        QVERIFY(request.path != "/api/sro/list");
    }
}

void TSroLinkLoaderTest::closingDuringLoadKeepsWhatWasLoaded() {
    TFakeRegister fake;
    auto gate = std::make_shared<TGate>();
    const TGateRelease releaseOnExit(gate);
    fake.handle("/api/sro/list", [gate](const TRecordedRequest& request) {
        const int page = pageOf(request);
        if (page == 2) {
            gate->wait();
        }
        return sroListPage(250, page);
    });
    TWindowHarness harness(fake.baseUrl(), fake.caFile());
    TMainForm& form = harness.create();
    form.show();

    QTest::mouseClick(harness.control<QPushButton>("Button1"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), 1, kLoadTimeoutMilliseconds);
    const QStringList firstPage = sroAddresses(fake.baseUrl(), 0, 100);
    QCOMPARE(harness.urlLines(), firstPage);

    QVERIFY(form.close());
    QCOMPARE(fileBytes(harness.urlsFile()), firstPage.join(QStringLiteral("\r\n")).toUtf8());
    QVERIFY(form.hasBackgroundWork());

    // The answer to page 2 comes after the close: the list stays as saved, and
    // page 3 is never asked for.
    gate->release();
    QTRY_VERIFY_WITH_TIMEOUT(!form.hasBackgroundWork(), kLoadTimeoutMilliseconds);
    QCOMPARE(harness.urlLines(), firstPage);
    QCOMPARE(fake.requestCount(), std::size_t{2});
}

void TSroLinkLoaderTest::backgroundRequestReportsToLiveReceiverOnly_data() {
    QTest::addColumn<TGatedTransport::TOutcome>("outcome");
    QTest::addColumn<bool>("receiverDestroyed");

    QTest::newRow("response to a live receiver") << TGatedTransport::TOutcome::Respond << false;
    QTest::newRow("failure to a live receiver") << TGatedTransport::TOutcome::Fail << false;
    QTest::newRow("response after the receiver is gone") << TGatedTransport::TOutcome::Respond << true;
    QTest::newRow("failure after the receiver is gone") << TGatedTransport::TOutcome::Fail << true;
}

void TSroLinkLoaderTest::backgroundRequestReportsToLiveReceiverOnly() {
    QFETCH(TGatedTransport::TOutcome, outcome);
    QFETCH(bool, receiverDestroyed);

    auto gate = std::make_shared<TGate>();
    const TGateRelease releaseOnExit(gate);
    auto transportDestroyed = std::make_shared<std::atomic<bool>>(false);
    auto receiver = std::make_unique<QObject>();
    QStringList responses;
    QStringList failures;
    bool transportGoneFirst = false;
    {
        auto transport = std::make_shared<TGatedTransport>(gate, outcome, transportDestroyed);
        TBackgroundRequest::post(
            transport, QStringLiteral("https://127.0.0.1:1/x"), "{}", "application/json", receiver.get(),
            [&](const TRegisterResponse& response) {
                transportGoneFirst = transportDestroyed->load();
                responses.append(response.text());
            },
            [&](const QString& message) {
                transportGoneFirst = transportDestroyed->load();
                failures.append(message);
            });
    }
    QTRY_COMPARE(gate->arrivals(), 1);
    QVERIFY(!transportDestroyed->load());
    if (receiverDestroyed) {
        receiver.reset();
    }
    gate->release();
    QTRY_VERIFY(transportDestroyed->load());

    if (receiverDestroyed) {
        // Give a stray queued call every chance to arrive.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(responses.isEmpty());
        QVERIFY(failures.isEmpty());
        return;
    }
    if (outcome == TGatedTransport::TOutcome::Respond) {
        QTRY_COMPARE(responses, QStringList{QStringLiteral("ответ с https://127.0.0.1:1/x")});
        QVERIFY(failures.isEmpty());
    } else {
        QTRY_COMPARE(failures, QStringList{QStringLiteral("нет связи с https://127.0.0.1:1/x")});
        QVERIFY(responses.isEmpty());
    }
    // The client is free again by the time the receiver hears the outcome.
    QVERIFY(transportGoneFirst);
}

int runSroLinkLoaderTests(int argc, char** argv) {
    TSroLinkLoaderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TSroLinkLoaderTest.moc"
