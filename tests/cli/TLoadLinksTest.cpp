// orvanta-cli load-links over the loopback register: every SRO's member-list
// address, page by page, and what a failed page leaves.
#include "TConsoleProcess.h"
#include "TConsoleTestSupport.h"

#include "support/QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Runs load-links against a fake register and checks what it prints, writes and asks for. Each
// case fills a TFakeRegister, lets a handler replace the answer for one page, and runs the command
// in a folder that already holds an earlier list. The exit code, both streams, the file and the
// requests the register recorded are then compared with the case. 250 SROs at 100 a page give
// pages of 100, 100 and 50, so a middle page can fail with pages before and after it.
constexpr int kSroCount = 250;

// Both the register's contents and the expected lines get their ids here, so the cases can speak
// in indexes: index 249 is SRO 5249.
long long sroId(int index) { return 5000 + index; }

// The range is half-open: from 200 to 250 gives the 50 lines of the third page, and equal bounds
// give no bytes. The last line has its "\n" too, so ranges can be joined as they are.
QByteArray addressLines(const TFakeRegister& fake, int from, int to) {
    QByteArray lines;
    for (int index = from; index < to; ++index)
        lines += memberListAddress(fake, sroId(index)).toUtf8() + '\n';
    return lines;
}

// The cases fill this by position and leave the trailing fields to their defaults, so a new field
// belongs at the end.
struct TLoadCase {
    const char* name;
    int failingPage;  // 0: none
    bool toFile;
    int exitCode;
    // The failed page counts as well: a failed middle page still makes 3 requests, which also
    // shows that it is not asked again.
    int requests;
    // Loaded SRO indexes: from, to, from, to...
    std::vector<int> loaded;
    // What the failing page answers, and a part of the error line it gives.
    bool notTheRegisters = false;
    int sroCount = kSroCount;
};

// The two kinds fail at different places: one by its status code, the other only by a body that is
// not the register's data, with the status left as TFakeResponse sets it.
TFakeResponse failure(bool notTheRegisters) {
    if (!notTheRegisters)
        return status(500);
    TFakeResponse maintenance;
    maintenance.contentType = "text/html; charset=utf-8";
    maintenance.body = "<html><body>Технические работы</body></html>";
    return maintenance;
}

// The list a file named by --output held before.
const QByteArray kEarlierList = "https://example.org/sro/1/member/list\n";

TEST(TLoadLinksTest, EverySroInThreePages) {
    const TLoadCase cases[] = {
        {"three pages to standard output", 0, false, 0, 3, {0, 250}},
        {"three pages to a file", 0, true, 0, 3, {0, 250}},
        {"a failed middle page is passed over", 2, false, 1, 3, {0, 100, 200, 250}},
        {"a middle page that is not the register's answer is passed over", 2, true, 1, 3, {0, 100, 200, 250}, true},
        {"a failed first page ends the load", 1, false, 1, 1, {}},
        {"a failed first page leaves the file as it was", 1, true, 1, 1, {}},
        {"a first page that is not the register's answer ends the load", 1, true, 1, 1, {}, true},
        {"an empty register leaves the file as it was", 0, true, 1, 1, {}, false, 0},
    };
    for (const TLoadCase& test : cases) {
        SCOPED_TRACE(test.name);
        TFakeRegister fake;
        for (int index = 0; index < test.sroCount; ++index)
            fake.addSro({sroId(index), "СРО"});
        const int failingPage = test.failingPage;
        const TFakeResponse failingAnswer = failure(test.notTheRegisters);
        // The page number travels in the request body, so one handler on this address sees every
        // page. Pages count from 1, so a failingPage of 0 matches none and modelAnswer serves them
        // all.
        fake.handle("/api/sro/list", [&fake, failingPage, failingAnswer](const TRecordedRequest& request) {
            const int page = nlohmann::json::parse(request.body, nullptr, false).value("page", 0);
            return page == failingPage ? failingAnswer : fake.modelAnswer(request);
        });
        const TTestFolder folder;
        const QString outputFile = folder.path() + QStringLiteral("ссылки.txt");
        QFile earlier(outputFile);
        // Written in the standard output cases too, where it must come through the run untouched.
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(kEarlierList);
        earlier.close();

        const TConsoleResult result =
            TConsoleProcess::overLoopback(fake,
                                          test.toFile ? QStringList{"load-links", "--output", outputFile}
                                                      : QStringList{"load-links"},
                                          folder.path())
                .run();

        ASSERT_FALSE(result.abnormal);
        EXPECT_EQ(result.exitCode, test.exitCode) << result.errorText().toStdString();
        QByteArray expected;
        // Takes the indexes in pairs: {0, 100, 200, 250} gives 100 lines and then 50. An empty
        // list gives no pass at all, and expected stays empty.
        for (std::size_t index = 0; index + 1 < test.loaded.size(); index += 2)
            expected += addressLines(fake, test.loaded[index], test.loaded[index + 1]);
        if (test.toFile) {
            EXPECT_TRUE(result.output.isEmpty());
            // No SRO came: the list the file held stays.
            EXPECT_EQ(fileBytes(outputFile), expected.isEmpty() ? kEarlierList : expected);
        } else {
            EXPECT_EQ(result.output, expected);
            EXPECT_EQ(fileBytes(outputFile), kEarlierList);
        }
        // Errors in the loader's words, without a time; an error status is
        // followed by what it means and what to do.
        const bool emptyRegister = test.sroCount == 0;
        QStringList errors = streamLines(result.error);
        QStringList advice;
        // A status 500 gives two lines, the error and then the advice. Taking the advice off
        // leaves one error line for the checks below; the test for empty keeps takeLast() off an
        // empty list.
        if (test.failingPage != 0 && !test.notTheRegisters && !errors.isEmpty())
            advice.append(errors.takeLast());
        EXPECT_EQ(errors.size(), test.failingPage == 0 && !emptyRegister ? 0 : 1) << result.errorText().toStdString();
        const QString expectedError = emptyRegister          ? QStringLiteral("В реестре не найдено ни одной СРО")
                                      : test.notTheRegisters ? QStringLiteral("В ответе сервера нет данных реестра")
                                                             : QStringLiteral("500");
        // With no errors this loop does not run, so the "500" chosen above for the successful
        // cases is never compared.
        for (const QString& error : errors)
            EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка: ")) && error.contains(expectedError))
                << error.toStdString();
        for (const QString& line : advice)
            EXPECT_EQ(line, QStringLiteral("Реестр перегружен или временно не работает (страница %1). Позже нажмите "
                                           "«Загрузить ссылки на все СРО» ещё раз (в консоли: orvanta-cli load-links)")
                                .arg(test.failingPage));

        const std::vector<TRecordedRequest> requests = fake.requests();
        ASSERT_EQ(static_cast<int>(requests.size()), test.requests);
        for (std::size_t index = 0; index < requests.size(); ++index) {
            EXPECT_EQ(requests[index].method, "POST");
            // Compared as text, so the order of the keys counts, and so does pageCount being a
            // string while page is a number. The first request, index 0, must ask for page 1.
            EXPECT_EQ(requests[index].body,
                      R"({"filters":{},"page":)" + std::to_string(index + 1) + R"(,"pageCount":"100","sortBy":{}})");
        }
    }
}

}  // namespace
