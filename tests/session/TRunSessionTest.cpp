// One run's session: the system is asked to stay awake for as long as a run
// or a check goes on, on the run's thread, and let go however it ends.
#include "session/TRunSession.h"

#include "platform/TFailure.h"
#include "register/TRegisterTransport.h"
#include "support/TRecordedReports.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A register that never answers: every request fails at once.
class TSilentRegister final : public TRegisterTransport {
public:
    TRegisterResponse post(const QString&, const QByteArray&, const QByteArray&) override {
        throw TFailure(QStringLiteral("нет ответа"));
    }
    void setUserAgent(const QByteArray&) override {}
};

struct TAwakeCall {
    bool awake;
    std::thread::id thread;
    // Whether the run had ended (its last report) when the call came.
    bool afterTheEnd;
};

TEST(TRunSessionTest, TheSystemStaysAwakeWhileTheRunGoesOnAndIsLetGoHoweverItEnds) {
    const struct {
        const char* what;
        TRunKind kind;
        // A folder the run cannot write its results file into.
        bool unwritable;
        bool stopped;
    } cases[] = {
        {"a run to its end", TRunKind::Collection, false, false},
        {"a status check", TRunKind::StatusCheck, false, false},
        {"a run that cannot start", TRunKind::Collection, true, false},
        {"a run stopped at once", TRunKind::Collection, false, true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        QTemporaryDir directory;
        const QString folder = item.unwritable ? directory.path() + QStringLiteral("/missing/")
                                               : QDir(directory.path()).absolutePath() + QLatin1Char('/');
        TRecordedReports reports;
        reports.addressLines = {QStringLiteral("https://127.0.0.1:1/sro/78/member/list")};
        std::vector<TAwakeCall> calls;
        TRunEnvironment environment{folder, QStringLiteral("https://127.0.0.1:1"), [] { return 1000U; },
                                    [](std::uint32_t) {}, [](const QString&) { return TShellOpenOutcome::Opened; }};
        environment.keepSystemAwake = [&](bool awake) {
            calls.push_back({awake, std::this_thread::get_id(), reports.events().contains(QStringLiteral("end"))});
        };
        TRunSession session(environment, item.kind);
        session.control().setIntervalSeconds(0);
        if (item.stopped)
            session.stop();
        TSilentRegister silent;
        std::thread::id runThread;
        std::thread([&] {
            runThread = std::this_thread::get_id();
            session.execute(silent, reports);
        }).join();

        ASSERT_EQ(calls.size(), 2U);
        EXPECT_TRUE(calls[0].awake);
        EXPECT_FALSE(calls[0].afterTheEnd);
        EXPECT_FALSE(calls[1].awake);
        EXPECT_TRUE(calls[1].afterTheEnd);
        EXPECT_EQ(calls[0].thread, runThread);
        EXPECT_EQ(calls[1].thread, runThread);
    }
}

}  // namespace
