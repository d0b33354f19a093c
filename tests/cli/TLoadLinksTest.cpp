// orvanta-cli load-links over the loopback register: every SRO's member-list
// address, page by page, and what a failed page leaves.
#include "TConsoleProcess.h"
#include "TConsoleTestSupport.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

constexpr int kSroCount = 250;

long long sroId(int index) { return 5000 + index; }

QByteArray addressLines(const TFakeRegister& fake, int from, int to) {
    QByteArray lines;
    for (int index = from; index < to; ++index)
        lines += memberListAddress(fake, sroId(index)).toUtf8() + '\n';
    return lines;
}

struct TLoadCase {
    const char* name;
    int failingPage;  // 0: none
    bool toFile;
    int exitCode;
    int requests;
    // Loaded SRO indexes: from, to, from, to...
    std::vector<int> loaded;
};

TEST(TLoadLinksTest, EverySroInThreePages) {
    const TLoadCase cases[] = {
        {"three pages to standard output", 0, false, 0, 3, {0, 250}},
        {"three pages to a file", 0, true, 0, 3, {0, 250}},
        {"a failed middle page is passed over", 2, false, 1, 3, {0, 100, 200, 250}},
        {"a failed first page ends the load", 1, false, 1, 1, {}},
    };
    for (const TLoadCase& test : cases) {
        SCOPED_TRACE(test.name);
        TFakeRegister fake;
        for (int index = 0; index < kSroCount; ++index)
            fake.addSro({sroId(index), "СРО"});
        const int failingPage = test.failingPage;
        fake.handle("/api/sro/list", [&fake, failingPage](const TRecordedRequest& request) {
            const int page = nlohmann::json::parse(request.body, nullptr, false).value("page", 0);
            return page == failingPage ? status(500) : fake.modelAnswer(request);
        });
        const TTestFolder folder;
        const QString outputFile = folder.path() + QStringLiteral("ссылки.txt");

        const TConsoleResult result =
            TConsoleProcess::overLoopback(fake,
                                          test.toFile ? QStringList{"load-links", "--output", outputFile}
                                                      : QStringList{"load-links"},
                                          folder.path())
                .run();

        ASSERT_FALSE(result.abnormal);
        EXPECT_EQ(result.exitCode, test.exitCode) << result.errorText().toStdString();
        QByteArray expected;
        for (std::size_t index = 0; index + 1 < test.loaded.size(); index += 2)
            expected += addressLines(fake, test.loaded[index], test.loaded[index + 1]);
        if (test.toFile) {
            EXPECT_TRUE(result.output.isEmpty());
            EXPECT_EQ(fileBytes(outputFile), expected);
        } else {
            EXPECT_EQ(result.output, expected);
        }
        // Errors in the loader's words, without a time.
        const QStringList errors = streamLines(result.error);
        EXPECT_EQ(errors.size(), test.failingPage == 0 ? 0 : 1) << result.errorText().toStdString();
        for (const QString& error : errors)
            EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка: ")) && error.contains(QStringLiteral("500")))
                << error.toStdString();

        const std::vector<TRecordedRequest> requests = fake.requests();
        ASSERT_EQ(static_cast<int>(requests.size()), test.requests);
        for (std::size_t index = 0; index < requests.size(); ++index) {
            EXPECT_EQ(requests[index].method, "POST");
            EXPECT_EQ(requests[index].body,
                      R"({"filters":{},"page":)" + std::to_string(index + 1) + R"(,"pageCount":"100","sortBy":{}})");
        }
    }
}

}  // namespace
