/*
 * Makes an Excel table from one existing results file. The paths are checked first, then the file
 * is opened once just to learn whether it is a results file of the right kind, and only then does
 * writeResultsTable() read it and write the table. The exit code tells the cases apart: a file
 * that is refused is "not started", while a failed write or broken lines in the input are Errors.
 */
#include "cli/TXlsxCommand.h"

#include "cli/ConsoleHelp.h"
#include "cli/ConsoleOutput.h"
#include "platform/FileSystem.h"
#include "platform/TFailure.h"
#include "results/ResultsTable.h"
#include "results/TResultsReader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kOutput = QStringLiteral("output");

}  // namespace

QList<QCommandLineOption> TXlsxCommand::options() {
    return {QCommandLineOption(kOutput,
                               QStringLiteral("куда записать таблицу; по умолчанию рядом с файлом результатов, "
                                              "с тем же именем и расширением .xlsx"),
                               QStringLiteral("ФАЙЛ.xlsx")),
            helpOption()};
}

int TXlsxCommand::execute(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("ФАЙЛ.csv"), QStringLiteral("файл результатов"));
    if (parseCommandLine(parser, options(), arguments)) {
        return showHelp();
    }
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        throw TUsageError{QStringLiteral("не задан файл результатов")};
    }
    // Exactly one file is taken. A second name is refused rather than passed over, so that nobody
    // believes its table was made too.
    if (files.size() > 1) {
        throw TUsageError{QStringLiteral("лишний аргумент «%1»").arg(files.at(1))};
    }
    // Made full before the checks, so that messages name the whole path and the default table path
    // is derived from it.
    const QString resultsPath = fullPath(files.front());
    if (!QFileInfo(resultsPath).isFile()) {
        throw TUsageError{QStringLiteral("файл %1 не найден").arg(resultsPath)};
    }
    const QString tablePath =
        parser.isSet(kOutput) ? fullPath(parser.value(kOutput)) : tablePathFor(resultsPath);
    // Asked of the file system: a hard link or, on Windows, another case or a
    // short name is the results file under another name.
    if (isSameFile(tablePath.toStdString(), resultsPath.toStdString())) {
        throw TUsageError{QStringLiteral("--output: таблица записалась бы на место файла результатов")};
    }
    // A file that is not ours is refused before anything is written.
    try {
        // This reader serves the check alone and is destroyed at the end of the try block, before
        // the table is written.
        const TResultsReader check(resultsPath);
        // A check's file holds the list fields alone: it is compared, never
        // made into a table of its own.
        if (check.kind() == TResultsKind::Check)
            return notStarted(QStringLiteral("файл %1\u00A0— файл проверки статусов, а не сбора: таблицу по нему "
                                             "не составить; изменения, которые нашла проверка,\u00A0— в файле "
                                             "changes-…-check….xlsx рядом с ним")
                                  .arg(resultsPath));
    } catch (const TFailure& failure) {
        return notStarted(failure.message());
    }

    TTableSummary summary;
    try {
        summary = writeResultsTable(resultsPath, tablePath, std::nullopt);
    } catch (const TFailure& failure) {
        // The work had begun by now, so this is Errors and not "not started". No path is printed
        // on the output in this case.
        writeError(QStringLiteral("Ошибка: ") + failure.message() + QLatin1Char('\n'));
        return ConsoleExitCode::Errors;
    }
    // Printed before the broken lines are reported, because the table has been written and can be
    // used either way.
    writeOutput(QDir::toNativeSeparators(tablePath) + QLatin1Char('\n'));
    // With 3 broken lines the table stands without them, its path is on the output, the message
    // gives the number 3 and the exit code is Errors. A script must therefore not take Errors to
    // mean that there is no table.
    if (summary.linesPassedOver > 0) {
        writeError(QStringLiteral("Ошибка: в файле %1 есть оборванные строки, в таблицу они не попали: %2\n")
                       .arg(resultsPath)
                       .arg(summary.linesPassedOver));
        return ConsoleExitCode::Errors;
    }
    return ConsoleExitCode::Done;
}
