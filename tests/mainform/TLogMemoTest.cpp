// The log memo: it shows the newest lines only, yet saves the whole log exactly
// as a memo that kept every line would have saved it.

#include "mainform/TLogMemo.h"
#include "platform/CodePages.h"
#include "platform/TFailure.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

namespace {

constexpr int kMostLinesShown = TLogMemo::kShownLines + TLogMemo::kLinesStoredAtOnce;

// What the log file held when the memo kept every line: the memo's text split
// at every kind of line end, each line followed by CR LF, in the default code page.
QByteArray savedFormOf(const QString& wholeText) {
    const QString lines = splitLines(wholeText).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const std::string bytes = encodeDefaultCodePage(lines.toStdU16String());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Texts as the program and the user put them into the log: plain, Cyrillic,
// empty, with line breaks of every kind inside, with the characters that the
// memo's plain text shows differently (line separator, no-break space).
QString varied(int number) {
    switch (number % 7) {
    case 0:
        return QStringLiteral("12.03.2024 10:11:12: Добавлено в базу: ООО 'Номер %1'; +7 812").arg(number);
    case 1:
        return QString();
    case 2:
        return QStringLiteral("Задайте ссылку %1!\nПример: https://127.0.0.1/sro/78/member/list").arg(number);
    case 3:
        return QStringLiteral("возврат каретки\rи %1\r\nи конец\r").arg(number);
    case 4:
        return QStringLiteral("разделитель\u2028строк %1").arg(number);
    case 5:
        return QStringLiteral("неразрывный\u00A0пробел %1 ").arg(number);
    default:
        return QStringLiteral("   %1").arg(number);
    }
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TLogMemoTest : public QObject {
    Q_OBJECT

private slots:
    void savesTheWholeLogWhateverTheMemoShows_data();
    void savesTheWholeLogWhateverTheMemoShows();
    void showsTheNewestLinesOnly();
    void savesTheUsersEditsToTheShownLines();
    void clearLogForgetsTheStoredLinesToo();
    void failsWithTheFileNameWhenTheLogCannotBeWritten();
};

void TLogMemoTest::savesTheWholeLogWhateverTheMemoShows_data() {
    QTest::addColumn<int>("appends");
    QTest::newRow("nothing") << 0;
    QTest::newRow("one line") << 1;
    QTest::newRow("as many lines as the memo shows") << kMostLinesShown / 2;
    QTest::newRow("many lines, each append a line or more") << 5 * kMostLinesShown;
}

void TLogMemoTest::savesTheWholeLogWhateverTheMemoShows() {
    QFETCH(int, appends);
    TLogMemo memo;
    QPlainTextEdit everything;
    for (int number = 0; number < appends; ++number) {
        memo.appendLine(varied(number));
        everything.appendPlainText(varied(number));
    }
    const QByteArray expected = savedFormOf(everything.toPlainText());
    QCOMPARE(memo.savedForm(), expected);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log-1.txt"));
    memo.saveLog(path);
    QCOMPARE(fileBytes(path), expected);
}

void TLogMemoTest::showsTheNewestLinesOnly() {
    TLogMemo memo;
    const int lines = 3 * kMostLinesShown + 17;
    for (int number = 1; number <= lines; ++number) {
        memo.appendLine(QStringLiteral("строка %1").arg(number));
        QVERIFY(memo.document()->blockCount() <= kMostLinesShown);
    }
    QVERIFY(memo.document()->blockCount() >= TLogMemo::kShownLines);
    QCOMPARE(memo.document()->lastBlock().text(), QStringLiteral("строка %1").arg(lines));
    const int firstShown = lines - memo.document()->blockCount() + 1;
    QCOMPARE(memo.document()->firstBlock().text(), QStringLiteral("строка %1").arg(firstShown));
}

void TLogMemoTest::savesTheUsersEditsToTheShownLines() {
    TLogMemo memo;
    const int lines = kMostLinesShown + 10;
    QStringList expected;
    for (int number = 1; number <= lines; ++number) {
        memo.appendLine(QStringLiteral("строка %1").arg(number));
        expected.append(QStringLiteral("строка %1").arg(number));
    }
    // The user types at the start of the last line and empties the first one shown.
    QTextCursor cursor(memo.document()->lastBlock());
    cursor.insertText(QStringLiteral("правка "));
    expected.last().prepend(QStringLiteral("правка "));
    const int firstShown = lines - memo.document()->blockCount();
    QTextCursor first(memo.document()->firstBlock());
    first.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    first.removeSelectedText();
    expected[firstShown].clear();
    QCOMPARE(memo.savedForm(), savedFormOf(expected.join(QLatin1Char('\n'))));

    // With every shown line deleted, the log is the lines stored before.
    memo.clear();
    QCOMPARE(memo.savedForm(), savedFormOf(expected.mid(0, firstShown).join(QLatin1Char('\n'))));
}

void TLogMemoTest::clearLogForgetsTheStoredLinesToo() {
    TLogMemo memo;
    for (int number = 0; number < 2 * kMostLinesShown; ++number)
        memo.appendLine(QStringLiteral("старая строка %1").arg(number));
    memo.clearLog();
    memo.appendLine(QStringLiteral("новая"));
    QCOMPARE(memo.savedForm(), savedFormOf(QStringLiteral("новая")));
}

void TLogMemoTest::failsWithTheFileNameWhenTheLogCannotBeWritten() {
    TLogMemo memo;
    memo.appendLine(QStringLiteral("строка"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("нет такой папки/log-1.txt"));
    try {
        memo.saveLog(path);
        QFAIL("the log was saved into a folder that does not exist");
    } catch (const TFailure& failure) {
        QVERIFY2(failure.message().startsWith(QStringLiteral("Не удалось записать файл %1: ").arg(path)),
                 qPrintable(failure.message()));
    }
}

int runLogMemoTests(int argc, char** argv) {
    TLogMemoTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TLogMemoTest.moc"
