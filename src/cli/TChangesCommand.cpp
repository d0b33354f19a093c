/*
 * Compares two results files in stages: the arguments and paths are checked, the two sides are
 * read, the table is written, and then the counts are reported. The stage decides the exit code:
 * trouble with the arguments or with reading the sides is thrown as TUsageError, while a failed
 * write returns Errors. Messages go to the error stream throughout, and the table's path goes to
 * the output stream last, so it appears there only after the table was written.
 */
#include "cli/TChangesCommand.h"

#include "cli/ConsoleHelp.h"
#include "cli/ConsoleOutput.h"
#include "collections/ComparedSides.h"
#include "platform/FileSystem.h"
#include "platform/TFailure.h"
#include "results/TResultsComparison.h"
#include "results/TWatchList.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <map>
#include <memory>
#include <tuple>

namespace {

const QString kOutput = QStringLiteral("output");

// A file repeating many links would bury the counts; the first few show
// where to look.
constexpr int kRepeatsShown = 10;

// Asked of the file system: a hard link, another case or a short name on
// Windows are the same file under another name. A table not yet written is
// no results file.
bool sameFile(const QString& one, const QString& other) { return isSameFile(one.toStdString(), other.toStdString()); }

QString resultsFile(const QString& argument) {
    // isFile() is false for a folder as well as for a missing name, so both get the same refusal.
    if (!QFileInfo(argument).isFile())
        throw TUsageError{QStringLiteral("файл %1 не найден").arg(fullPath(argument))};
    return fullPath(argument);
}

}  // namespace

QList<QCommandLineOption> TChangesCommand::options() {
    return {QCommandLineOption(kOutput,
                               QStringLiteral("куда записать таблицу; по умолчанию "
                                              "changes-<старый>-<новый>.xlsx рядом с новым файлом"),
                               QStringLiteral("ФАЙЛ.xlsx")),
            helpOption()};
}

int TChangesCommand::execute(const QStringList& arguments) {
    QCommandLineParser parser;
    if (parseCommandLine(parser, options(), arguments))
        return showHelp();
    const QStringList files = parser.positionalArguments();
    if (files.size() < 2)
        throw TUsageError{QStringLiteral("нужны два файла результатов: старый и новый")};
    if (files.size() > 2)
        throw TUsageError{QStringLiteral("лишний аргумент «%1»").arg(files.at(2))};
    const QString oldPath = resultsFile(files.at(0));
    const QString newPath = resultsFile(files.at(1));
    // fullPath() makes a relative --output absolute against the current folder, so the checks
    // below, the write and the path printed at the end all use one name.
    const QString tablePath =
        parser.isSet(kOutput) ? fullPath(parser.value(kOutput)) : changesTablePath(oldPath, newPath);
    // Has to come before writeTable(), which would otherwise write over one of its own sources.
    if (sameFile(tablePath, oldPath) || sameFile(tablePath, newPath))
        throw TUsageError{QStringLiteral("--output: таблица заменила бы файл результатов %1").arg(tablePath)};
    // The inner QFileInfo gives the folder that will hold the table. That folder must exist
    // already; the table itself need not.
    if (!QFileInfo(QFileInfo(tablePath).absolutePath()).isDir())
        throw TUsageError{
            QStringLiteral("--output: папка %1 не найдена").arg(fullPath(QFileInfo(tablePath).absolutePath()))};

    // Beside the newer file, as a run finds it in its folder.
    const TWatchList watch = TWatchList::loadInFolder(QFileInfo(newPath).absolutePath(),
                                                      [](const QString& line) { writeError(line + QLatin1Char('\n')); });

    // Declared outside the try because writeTable() runs later under a different catch: a failure
    // here ends with exit code 2 and no table started, a failure there with exit code 1.
    std::unique_ptr<TResultsComparison> comparison;
    try {
        comparison = std::make_unique<TResultsComparison>(comparedSide(oldPath), comparedSide(newPath));
    } catch (const TFailure& failure) {
        throw TUsageError{failure.message()};
    }

    std::map<QString, int> repeatsShown;
    const auto onRepeat = [&](const QString& path, const TRepeatedLink& repeat) {
        // Counted per path, and the value before the increment is compared: repeats 1 to 10 see 0
        // to 9 and are printed, the eleventh sees 10 and is dropped.
        if (repeatsShown[path]++ >= kRepeatsShown)
            return;
        writeError(QStringLiteral("%1, строка %2: ссылка %3 уже была в строке %4; учтена строка %2\n")
                       .arg(path)
                       .arg(repeat.laterLine)
                       .arg(repeat.link)
                       .arg(repeat.earlierLine));
    };
    TComparisonSummary summary;
    try {
        summary = comparison->writeTable(tablePath, watch, onRepeat);
    } catch (const TFailure& failure) {
        writeError(QStringLiteral("Ошибка: ") + failure.message() + QLatin1Char('\n'));
        return ConsoleExitCode::Errors;
    }

    for (const auto& [path, repeats, passedOver] :
         {std::tuple{summary.oldPath, summary.oldRepeats, summary.oldLinesPassedOver},
          std::tuple{summary.newPath, summary.newRepeats, summary.newLinesPassedOver}}) {
        // The repeats not shown one by one, as a number: with 13 in a file, ten were printed above
        // and this line says 3.
        if (repeats > kRepeatsShown)
            writeError(QStringLiteral("%1: ещё строк с уже бывшей ссылкой: %2; учтена последняя строка каждой ссылки\n")
                           .arg(path)
                           .arg(repeats - kRepeatsShown));
        if (passedOver > 0)
            writeError(QStringLiteral("%1: пропущено оборванных строк: %2\n").arg(path).arg(passedOver));
    }
    const TChangeCounts& total = summary.total;
    writeError(QStringLiteral("Старый файл %1: организаций %2\n").arg(summary.oldPath).arg(total.oldMembers) +
               QStringLiteral("Новый файл %1: организаций %2\n").arg(summary.newPath).arg(total.newMembers) +
               QStringLiteral("Новые: %1, выбыли: %2, изменились: %3, из них сменили статус: %4\n")
                   .arg(total.added)
                   .arg(total.gone)
                   .arg(total.changed)
                   .arg(total.statusChanged));
    // Printed only for a comparison made by list. With no list in common the message says outright
    // that new and gone members were not determined, since their zero counts above could be read
    // as no change.
    if (summary.byList) {
        writeError(summary.listsCompared > 0
                       ? QStringLiteral("Списков сравнено: %1 из %2\n").arg(summary.listsCompared).arg(summary.lists)
                       : QStringLiteral("Общих списков нет: новые и выбывшие не определены\n"));
    }
    for (const TRename& rename : summary.renames)
        writeError(QStringLiteral("СРО переименована: %1 → %2\n").arg(rename.oldName, rename.newName));
    // Of the summary's notes, only those that begin with this word are repeated on the error
    // stream.
    for (const QString& note : summary.notes) {
        if (note.startsWith(QStringLiteral("Полнота")))
            writeError(note + QLatin1Char('\n'));
    }
    if (!watch.isEmpty())
        writeError(watchedLine(summary) + QLatin1Char('\n'));
    writeOutput(tablePath + QLatin1Char('\n'));
    // Rows passed over were not compared: the table is not the whole answer.
    const bool passedOver = summary.oldLinesPassedOver > 0 || summary.newLinesPassedOver > 0;
    return passedOver ? ConsoleExitCode::Errors : ConsoleExitCode::Done;
}
