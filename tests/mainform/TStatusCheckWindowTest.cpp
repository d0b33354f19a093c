// «Проверить статусы» in the window, after a collection: the buttons while it
// goes, its table of changes opened, and the box for a watched organisation
// whose status changed.

#include "TWindowHarness.h"

#include "register/RegisterApi.h"
#include "support/TFakeRegister.h"
#include "support/TGate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// Upper limit for one wait. The QTRY macros keep the event loop running and return as soon as the
// condition holds, so a generous value costs time only in a failing run.
constexpr int kRunTimeoutMilliseconds = 60000;
constexpr long long kSroId = 78;

}  // namespace

class TStatusCheckWindowTest : public QObject {
    Q_OBJECT

private slots:
    void aCheckTellsOfAWatchedOrganisationInABox();
};

// Collects once so that there are earlier statuses to compare with, changes one member in the fake
// register, then runs the check and follows its result from the buttons to the log, the opened
// file and the box.
void TStatusCheckWindowTest::aCheckTellsOfAWatchedOrganisationInABox() {
    TFakeRegister fake;
    fake.addSro({kSroId, "Ассоциация «Строители»"});
    // Members 78001 to 78003 get the INNs 7812000011 to 7812000013; number 2, for example, gives
    // "78120000" + "12".
    for (long long number = 1; number <= 3; ++number) {
        TFakeMember member = TFakeMember::sample(kSroId * 1000 + number);
        member.inn = "78120000" + std::to_string(10 + number);
        fake.addMember(kSroId, member);
    }
    TWindowHarness harness(fake.baseUrl(), fake.caFile());
    {
        // The inner scope closes the file, so its bytes are on disk before the window is created.
        // The INN is that of member 78002.
        QFile watch(harness.folder() + QStringLiteral("watch.txt"));
        QVERIFY(watch.open(QIODevice::WriteOnly));
        watch.write("7812000012\r\n");
    }
    TMainForm& form = harness.create();
    form.show();
    harness.control<QSpinBox>("IntervalSpinEdit")->setValue(0);
    harness.urlsMemo()->setPlainText(sroMemberListPageAddress(fake.baseUrl(), QString::number(kSroId)));
    auto* start = harness.control<QPushButton>("StartButton");
    auto* check = harness.control<QPushButton>("CheckStatusButton");
    QVERIFY(check != nullptr);
    QCOMPARE(check->text(), QStringLiteral("Проверить статусы"));
    QVERIFY(check->isEnabled());

    QTest::mouseClick(start, Qt::LeftButton);
    // Idle alone would not prove that the run took place, as the window is idle before it starts
    // too; the log line shows that it reached its end.
    QTRY_VERIFY_WITH_TIMEOUT(!form.hasBackgroundWork() && harness.hasLogLine(QStringLiteral("Работа завершена")),
                             kRunTimeoutMilliseconds);
    QVERIFY(harness.messages.empty());

    // A month later member 2 is excluded; the check is held on its list page
    // until the buttons have been looked at.
    auto gate = std::make_shared<TGate>();
    // Declared after the harness and the fake, so it is destroyed before them: a QVERIFY that
    // returns early must not leave a request waiting at the gate while they shut down.
    const TGateRelease releaseOnExit{gate};
    fake.setMemberStatus(kSroId * 1000 + 2, "Исключен");
    // The handler shares ownership of the gate, so the gate lives as long as the handler does.
    // After the wait the answer comes from the fake's model, with the changed status in it.
    fake.handle(TFakeRegister::memberListPath(kSroId), [&fake, gate](const TRecordedRequest& request) {
        gate->wait();
        return fake.modelAnswer(request);
    });
    // Drops the requests of the collection, so that the loop over paths below judges the check
    // alone.
    fake.clearRequests();
    QTest::mouseClick(check, Qt::LeftButton);
    // An arrival means that the check's request is being held, so the button states below are read
    // in the middle of the check and not before or after it.
    QTRY_VERIFY_WITH_TIMEOUT(gate->arrivals() > 0, kRunTimeoutMilliseconds);
    // While it goes, neither a run nor another check can start.
    QVERIFY(!check->isEnabled());
    QVERIFY(!start->isEnabled());
    gate->release();
    QTRY_VERIFY_WITH_TIMEOUT(!form.hasBackgroundWork() &&
                                 harness.hasLogLine(QStringLiteral("Итого: проверено организаций: 3, ошибок: 0")),
                             kRunTimeoutMilliseconds);
    QVERIFY(check->isEnabled());
    QVERIFY(start->isEnabled());
    // The check has to manage with list pages: a request for one member's details, with a path
    // ending in "/info", fails here.
    for (const TRecordedRequest& request : fake.requests())
        QVERIFY2(request.path.ends_with("/member/list"), request.path.c_str());

    // The check's table of changes is what opens, and the box tells of member 2.
    QVERIFY(!harness.openedResultsFiles.isEmpty());
    // The last opened file is taken because the collection may have opened its own results
    // earlier; the emptiness test before it is needed, as constLast() requires a non-empty list.
    QVERIFY2(QFileInfo(harness.openedResultsFiles.constLast()).fileName().startsWith(QStringLiteral("changes-")),
             qPrintable(harness.openedResultsFiles.constLast()));
    QVERIFY(harness.hasLogLine(QStringLiteral("Наблюдение: изменения у 1 из 1 — ООО Участник 78002 (Статус члена СРО: "
                                               "Является членом → Исключен)")));
    // Polled because the box may come later than the log lines. Exactly one is expected, and
    // front() below relies on that.
    QTRY_COMPARE_WITH_TIMEOUT(harness.messages.size(), std::size_t{1}, kRunTimeoutMilliseconds);
    const TRecordedMessage& box = harness.messages.front();
    QCOMPARE(box.icon, TMessageIcon::Warning);
    QVERIFY2(box.text.contains(QStringLiteral("ООО Участник 78002, ИНН 7812000012: Статус члена СРО: Является членом → "
                                              "Исключен")),
             qPrintable(box.text));
}

// Called from main, which adds up the returned failure counts; the QApplication that the widgets
// need must already exist.
int runStatusCheckWindowTests(int argc, char** argv) {
    TStatusCheckWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TStatusCheckWindowTest.moc"
