#include "cli/TConsoleProgram.h"

#include "cli/Console.h"
#include "cli/TChangesCommand.h"
#include "cli/TConsoleReports.h"
#include "cli/TParserTexts.h"
#include "collections/TContinuation.h"
#include "platform/FileSystem.h"
#include "platform/TFailure.h"
#include "platform/TextFile.h"
#include "results/ResultsTable.h"
#include "results/TResultsReader.h"
#include "session/AddressList.h"
#include "session/RegisterClient.h"
#include "session/RunLog.h"
#include "session/TRunSession.h"
#include "session/TSroLinkPaging.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <curl/curl.h>

#include <exception>
#include <memory>

namespace {

const QString kProgram = QStringLiteral("orvanta-cli");

const QString kUsage = QStringLiteral(
    "Использование:\n"
    "  orvanta-cli run [--interval СЕКУНДЫ] [--urls ФАЙЛ] [--skip ФАЙЛ] [--out-dir ПАПКА] [--continue] [--quiet]\n"
    "                  [ССЫЛКА...]\n"
    "  orvanta-cli load-links [--output ФАЙЛ]\n"
    "  orvanta-cli xlsx ФАЙЛ.csv [--output ФАЙЛ.xlsx]\n"
    "  orvanta-cli changes СТАРЫЙ.csv НОВЫЙ.csv [--output ФАЙЛ.xlsx]\n"
    "  orvanta-cli --help | --version\n");

QCommandLineOption helpOption() {
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("показать эту справку"));
}

struct TRunOptions {
    QCommandLineOption interval{QStringLiteral("interval"),
                                QStringLiteral("пауза перед запросом страницы списка, целое число секунд "
                                               "(0 — без паузы); по умолчанию 1, как в окне"),
                                QStringLiteral("СЕКУНДЫ"), QStringLiteral("1")};
    QCommandLineOption urls{QStringLiteral("urls"),
                            QStringLiteral("файл со ссылками, по одной на строке, как urls.txt"),
                            QStringLiteral("ФАЙЛ")};
    QCommandLineOption skip{QStringLiteral("skip"),
                            QStringLiteral("что пропустить, в формате skip.txt; файлы data….csv, названные в "
                                           "нём без пути, ищутся в папке --out-dir; без этого параметра "
                                           "skip.txt не читается и ничего не пропускается"),
                            QStringLiteral("ФАЙЛ")};
    QCommandLineOption outDir{QStringLiteral("out-dir"),
                              QStringLiteral("папка для data….csv и log-….txt; по умолчанию текущая"),
                              QStringLiteral("ПАПКА")};
    QCommandLineOption continueCollection{
        QStringLiteral("continue"),
        QStringLiteral("продолжить последний незаконченный сбор по тем же ссылкам в папке --out-dir: "
                       "собрать только то, чего в нём нет (остановленные, прерванные и не загрузившиеся "
                       "списки, не полученные организации); таблица data….xlsx будет по всему сбору")};
    QCommandLineOption quiet{QStringLiteral("quiet"), QStringLiteral("не выводить лог в поток ошибок")};
    QCommandLineOption help = helpOption();

    QList<QCommandLineOption> all() const { return {interval, urls, skip, outDir, continueCollection, quiet, help}; }
};

struct TLoadLinksOptions {
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("записать ссылки в файл, а не в стандартный вывод; если не "
                                             "пришло ни одной ссылки, файл остаётся прежним"),
                              QStringLiteral("ФАЙЛ")};
    QCommandLineOption help = helpOption();

    QList<QCommandLineOption> all() const { return {output, help}; }
};

struct TXlsxOptions {
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("куда записать таблицу; по умолчанию рядом с файлом результатов, "
                                             "с тем же именем и расширением .xlsx"),
                              QStringLiteral("ФАЙЛ.xlsx")};
    QCommandLineOption help = helpOption();

    QList<QCommandLineOption> all() const { return {output, help}; }
};

// Each option on a line of its own, its description wrapped to fit a terminal
// of 80 columns.
QString optionLines(const QList<QCommandLineOption>& options) {
    constexpr qsizetype kSynopsisWidth = 20;
    constexpr qsizetype kWidth = 79;
    const QString indent(2 + kSynopsisWidth + 2, QLatin1Char(' '));
    QString lines;
    for (const QCommandLineOption& option : options) {
        QStringList names;
        for (const QString& name : option.names()) {
            names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        }
        QString synopsis = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty()) {
            synopsis += QLatin1Char(' ') + option.valueName();
        }
        QString line = QStringLiteral("  %1  ").arg(synopsis, -kSynopsisWidth);
        for (const QString& word : option.description().split(QLatin1Char(' '))) {
            if (line.size() > indent.size() && line.size() + 1 + word.size() > kWidth) {
                lines += line + QLatin1Char('\n');
                line = indent;
            } else if (line.size() > indent.size()) {
                line += QLatin1Char(' ');
            }
            line += word;
        }
        lines += line + QLatin1Char('\n');
    }
    return lines;
}

QString helpText() {
    return kUsage + QStringLiteral(
                        "\nСбор организаций — членов СРО из реестра без окна программы: для запуска\n"
                        "по расписанию и на компьютере, за которым никто не сидит.\n"
                        "\n"
                        "run — то же, что «СТАРТ» в окне: обходит списки членов СРО по ссылкам из\n"
                        "файла --urls и из аргументов, записывает организации в data<число>.csv, а в\n"
                        "конце — таблицу для Excel data<число>.xlsx и лог в log-<число>.txt. Если\n"
                        "в папке есть прошлый законченный сбор по тем же ссылкам, в конце пишется и\n"
                        "таблица изменений changes-<прошлый>-<новый>.xlsx. Лог\n"
                        "выводится в поток ошибок по ходу запуска, а в конце в стандартный вывод —\n"
                        "полный путь к файлу результатов. Файлы программа не открывает.\n") +
           optionLines(TRunOptions().all()) +
           QStringLiteral(
               "\n"
               "load-links — то же, что «Загрузить ссылки на все СРО»: ссылки на списки членов\n"
               "всех СРО реестра, по одной на строке, в стандартный вывод.\n") +
           optionLines(TLoadLinksOptions().all()) +
           QStringLiteral(
               "\n"
               "xlsx — таблица для Excel из файла результатов, такая же, какую run пишет в\n"
               "конце запуска: для файла прежнего, остановленного или прерванного запуска. В\n"
               "стандартный вывод — полный путь к таблице.\n") +
           optionLines(TXlsxOptions().all()) +
           QStringLiteral(
               "\n"
               "changes — что изменилось между двумя файлами результатов: таблица с листами\n"
               "«Новые», «Выбыли», «Изменения» (по строке на изменённый столбец) и «Сводка».\n"
               "Если рядом лежат сведения о сборе (data….run.txt), файл означает весь свой\n"
               "сбор, СРО узнаются по ссылке на список, а выбывшими считаются только\n"
               "организации списков, прочитанных до конца; иначе — только по СРО, которые\n"
               "есть в новом файле. Итоги идут в поток ошибок, в стандартный вывод — полный\n"
               "путь к таблице; код 1 — в файле были оборванные строки.\n") +
           optionLines(TChangesCommand::options()) +
           QStringLiteral(
               "\n"
               "Коды завершения:\n"
               "  0    запуск закончен, собрано всё (ошибки, исправленные повторным запросом,\n"
               "       не в счёт)\n"
               "  1    собрано не всё (в итоговой строке лога «ошибок» больше нуля) или\n"
               "       лог не удалось сохранить; у load-links — не загрузилась хотя бы одна\n"
               "       страница\n"
               "  2    неверные параметры или запуск не удалось начать\n"
               "  130  запуск остановлен по Ctrl+C: текущий запрос прерывается, лог\n"
               "       сохраняется (второе нажатие завершает программу сразу)\n");
}

void writeOutput(const QString& text) { writeText(TStream::Output, text.toStdU16String()); }
void writeError(const QString& text) { writeText(TStream::Error, text.toStdU16String()); }

// Started from Explorer, the program would flash a console and be gone.
const QString kDoubleClickText = QStringLiteral(
    "orvanta-cli — программа сбора организаций из реестра СРО без окна: для запуска\n"
    "из командной строки, по расписанию и из сценариев. Двойным щелчком она не\n"
    "работает; чтобы собрать организации в окне, откройте ParserOrvanta.exe.\n"
    "\n"
    "Как запустить её из командной строки:\n"
    "  1. Откройте папку программы в Проводнике, щёлкните по адресной строке,\n"
    "     наберите cmd и нажмите Enter.\n"
    "  2. Наберите, например:\n"
    "       orvanta-cli run --urls urls.txt\n"
    "     Все команды и параметры покажет orvanta-cli --help.\n"
    "\n"
    "Подробно — в руководстве: файл Руководство.html в папке программы.\n"
    "\n"
    "Нажмите любую клавишу, чтобы закрыть это окно.\n");

int showHelp() {
    writeOutput(helpText());
    return ConsoleExitCode::Done;
}

// The client cannot be set up (an unusable libcurl or TLS library): nothing
// can be asked of the register.
int clientSetupError(const QString& failure) {
    writeError(kProgram + QStringLiteral(": ") + failure + QLatin1Char('\n'));
    return ConsoleExitCode::NotStarted;
}

int usageError(const QString& message) {
    writeError(kProgram + QStringLiteral(": ") + message + QStringLiteral("\n\n") + kUsage +
               QStringLiteral("Подробнее: orvanta-cli --help\n"));
    return ConsoleExitCode::NotStarted;
}

int changesCommand(const QStringList& arguments) {
    try {
        const TChangesCommand changes(arguments);
        return changes.helpWanted() ? showHelp() : changes.execute();
    } catch (const TUsageError& error) {
        return usageError(error.message);
    }
}

// A file named on the command line, as a full path in the system's form.
QString fullPath(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

}  // namespace

TConsoleProgram::TConsoleProgram(TConsoleSetup setup) : m_setup(std::move(setup)) {}

int TConsoleProgram::execute(const QStringList& arguments) {
    const QCommandLineOption help = helpOption();
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("показать версию"));
    QCommandLineParser parser;
    parser.addOptions({help, version});
    parser.addPositionalArgument(QStringLiteral("команда"), QStringLiteral("run, load-links, xlsx или changes"));
    // What follows the command is the command's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(arguments)) {
        return usageError(parser.errorText());
    }
    if (parser.isSet(help)) {
        return showHelp();
    }
    if (parser.isSet(version)) {
        writeOutput(kProgram + QLatin1Char(' ') + QStringLiteral(ORVANTA_VERSION) + QLatin1Char('\n'));
        return ConsoleExitCode::Done;
    }
    QStringList commandArguments = parser.positionalArguments();
    if (commandArguments.isEmpty()) {
        return usageError(QStringLiteral("не задана команда"));
    }
    const QString command = commandArguments.takeFirst();
    commandArguments.prepend(arguments.value(0, kProgram) + QLatin1Char(' ') + command);
    if (command == QStringLiteral("run")) {
        return runCommand(commandArguments);
    }
    if (command == QStringLiteral("load-links")) {
        return loadLinksCommand(commandArguments);
    }
    if (command == QStringLiteral("xlsx")) {
        return xlsxCommand(commandArguments);
    }
    if (command == QStringLiteral("changes")) {
        return changesCommand(commandArguments);
    }
    return usageError(QStringLiteral("неизвестная команда «%1»").arg(command));
}

int TConsoleProgram::runCommand(const QStringList& arguments) {
    const TRunOptions options;
    QCommandLineParser parser;
    parser.addOptions(options.all());
    parser.addPositionalArgument(QStringLiteral("ССЫЛКА"), QStringLiteral("ссылка на список членов СРО"),
                                 QStringLiteral("[ССЫЛКА...]"));
    if (!parser.parse(arguments)) {
        return usageError(parser.errorText());
    }
    if (parser.isSet(options.help)) {
        return showHelp();
    }

    const QString intervalText = parser.value(options.interval);
    bool intervalRead = false;
    const int interval = intervalText.toInt(&intervalRead, 10);
    if (!intervalRead || interval < 0) {
        return usageError(
            QStringLiteral("--interval: нужно целое число секунд не меньше 0, а задано «%1»").arg(intervalText));
    }

    // The address lines, read as the window reads them from urls.txt into
    // its list; then the arguments, each as lines of its own.
    QStringList lines;
    if (parser.isSet(options.urls)) {
        try {
            lines = addressLines(readTextFile(parser.value(options.urls)).text);
        } catch (const TFailure& failure) {
            return usageError(QStringLiteral("--urls: ") + failure.message());
        }
    }
    for (const QString& argument : parser.positionalArguments()) {
        lines += addressLines(argument);
    }
    if (!namesAnAddress(lines.join(QLatin1Char('\n')))) {
        return usageError(noAddressHint(m_setup.baseUrl));
    }

    QString skipFile;
    if (parser.isSet(options.skip)) {
        skipFile = fullPath(parser.value(options.skip));
        if (!QFileInfo(skipFile).isFile()) {
            return usageError(QStringLiteral("--skip: файл %1 не найден").arg(skipFile));
        }
    }
    const QString outDir = parser.isSet(options.outDir) ? parser.value(options.outDir) : QDir::currentPath();
    if (!QFileInfo(outDir).isDir()) {
        return usageError(QStringLiteral("--out-dir: папка %1 не найдена").arg(fullPath(outDir)));
    }
    QString folder = QDir::toNativeSeparators(QDir(outDir).absolutePath());
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }

    std::optional<TContinuation> continuation;
    if (parser.isSet(options.continueCollection)) {
        try {
            continuation = TContinuation::offeredFor(folder, lines);
        } catch (const TFailure& failure) {
            writeError(kProgram + QStringLiteral(": --continue: ") + failure.message() + QLatin1Char('\n'));
            return ConsoleExitCode::NotStarted;
        }
        if (!continuation) {
            writeError(kProgram + QStringLiteral(": --continue: продолжать нечего: в папке %1 нет незаконченного "
                                                 "сбора по этим ссылкам\n")
                                      .arg(folder));
            return ConsoleExitCode::NotStarted;
        }
    }

    QString clientFailure;
    const std::unique_ptr<THttpClient> client = makeRegisterClient(m_setup.httpSettings, clientFailure);
    if (!client) {
        return clientSetupError(clientFailure);
    }
    const std::unique_ptr<THttpClient::TLease> lease = client->tryAcquire();
    TRunSession session(TRunEnvironment::system(folder, m_setup.baseUrl));
    session.control().setIntervalSeconds(interval);
    TRunEnvironment& environment = session.environment();
    environment.skipFile = skipFile;
    environment.continuation = std::move(continuation);
    // Nobody sits at the machine to look at it.
    environment.openResultsFile = [](const QString&) { return TShellOpenOutcome::Opened; };
    const bool quiet = parser.isSet(options.quiet);
    TConsoleReports reports(lines, session, quiet ? TLogOutput::None : TLogOutput::ErrorStream,
                            !quiet && isTerminal(TStream::Error) ? TProgressDisplay::Shown : TProgressDisplay::None);

    TRunOutcome outcome;
    {
        const TInterruptWatch interrupts([&] { reports.stop(); });
        outcome = session.execute(*lease, reports);
    }
    if (outcome.resultsPath.isEmpty()) {
        return ConsoleExitCode::NotStarted;
    }
    writeOutput(outcome.resultsPath + QLatin1Char('\n'));
    if (outcome.stopped) {
        return kInterruptedExitCode;
    }
    // What is left to do: the summary's failures, or a log that is lost.
    // Failures that the recovery pass answered are done with.
    const bool errors = outcome.failures > 0 || reports.logSaveFailed();
    return errors ? ConsoleExitCode::Errors : ConsoleExitCode::Done;
}

int TConsoleProgram::loadLinksCommand(const QStringList& arguments) {
    const TLoadLinksOptions options;
    QCommandLineParser parser;
    parser.addOptions(options.all());
    if (!parser.parse(arguments)) {
        return usageError(parser.errorText());
    }
    if (parser.isSet(options.help)) {
        return showHelp();
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError(QStringLiteral("лишний аргумент «%1»").arg(parser.positionalArguments().constFirst()));
    }

    QString clientFailure;
    const std::unique_ptr<THttpClient> client = makeRegisterClient(m_setup.httpSettings, clientFailure);
    if (!client) {
        return clientSetupError(clientFailure);
    }
    const std::unique_ptr<THttpClient::TLease> lease = client->tryAcquire();
    TSroLinkPaging paging(m_setup.baseUrl);
    QString addresses;
    bool anyFailed = false;
    do {
        QString errorLine;
        try {
            const TSroLinkPaging::TPage page =
                paging.arrived(lease->post(paging.address(), paging.body(), paging.contentType()));
            for (const QString& address : page.memberListAddresses) {
                addresses += address + kNewAddressFileLineEnd;
            }
            errorLine = page.errorLine;
        } catch (const TFailure& failure) {
            errorLine = paging.failed(failure.message());
        } catch (const std::exception& failure) {
            errorLine = paging.failed(QString::fromLocal8Bit(failure.what()));
        }
        if (!errorLine.isEmpty()) {
            anyFailed = true;
            writeError(errorLine + QLatin1Char('\n'));
        }
    } while (paging.advance());

    if (addresses.isEmpty()) {
        // A register that is down must not empty the list a scheduled job
        // keeps: a file named by --output stays as it was.
        if (!anyFailed) {
            writeError(QStringLiteral("Ошибка: В реестре не найдено ни одной СРО\n"));
        }
        return ConsoleExitCode::Errors;
    }
    if (parser.isSet(options.output)) {
        try {
            writeTextFile(parser.value(options.output), addresses, kNewAddressFileEncoding);
        } catch (const TFailure& failure) {
            writeError(QStringLiteral("Ошибка: ") + failure.message() + QLatin1Char('\n'));
            return ConsoleExitCode::Errors;
        }
    } else if (isTerminal(TStream::Output)) {
        writeOutput(addresses);
    } else {
        const QByteArray bytes = encodeText(addresses, kNewAddressFileEncoding);
        writeBytes(TStream::Output, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    return anyFailed ? ConsoleExitCode::Errors : ConsoleExitCode::Done;
}

int TConsoleProgram::xlsxCommand(const QStringList& arguments) {
    const TXlsxOptions options;
    QCommandLineParser parser;
    parser.addOptions(options.all());
    parser.addPositionalArgument(QStringLiteral("ФАЙЛ.csv"), QStringLiteral("файл результатов"));
    if (!parser.parse(arguments)) {
        return usageError(parser.errorText());
    }
    if (parser.isSet(options.help)) {
        return showHelp();
    }
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        return usageError(QStringLiteral("не задан файл результатов"));
    }
    if (files.size() > 1) {
        return usageError(QStringLiteral("лишний аргумент «%1»").arg(files.at(1)));
    }
    const QString resultsPath = fullPath(files.front());
    if (!QFileInfo(resultsPath).isFile()) {
        return usageError(QStringLiteral("файл %1 не найден").arg(resultsPath));
    }
    const QString tablePath =
        parser.isSet(options.output) ? fullPath(parser.value(options.output)) : tablePathFor(resultsPath);
    // Asked of the file system: a hard link or, on Windows, another case or a
    // short name is the results file under another name.
    if (isSameFile(tablePath.toStdString(), resultsPath.toStdString())) {
        return usageError(QStringLiteral("--output: таблица записалась бы на место файла результатов"));
    }
    // A file that is not ours is refused before anything is written.
    try {
        TResultsReader check(resultsPath);
    } catch (const TFailure& failure) {
        writeError(kProgram + QStringLiteral(": ") + failure.message() + QLatin1Char('\n'));
        return ConsoleExitCode::NotStarted;
    }

    TTableSummary summary;
    try {
        summary = writeResultsTable(resultsPath, tablePath, std::nullopt);
    } catch (const TFailure& failure) {
        writeError(QStringLiteral("Ошибка: ") + failure.message() + QLatin1Char('\n'));
        return ConsoleExitCode::Errors;
    }
    writeOutput(QDir::toNativeSeparators(tablePath) + QLatin1Char('\n'));
    if (summary.linesPassedOver > 0) {
        writeError(QStringLiteral("Ошибка: в файле %1 есть оборванные строки, в таблицу они не попали: %2\n")
                       .arg(resultsPath)
                       .arg(summary.linesPassedOver));
        return ConsoleExitCode::Errors;
    }
    return ConsoleExitCode::Done;
}

int consoleMain(int argc, char** argv, const std::function<TConsoleSetup(QStringList& arguments)>& setupFrom) {
    // libcurl's global state must be set up before any thread starts, and the
    // Qt application may start threads of its own.
    const CURLcode curlReady = curl_global_init(CURL_GLOBAL_DEFAULT);
    QCoreApplication application(argc, argv);
    if (curlReady != CURLE_OK) {
        writeError(kProgram + QStringLiteral(": Не удалось подготовить сетевую библиотеку: ") +
                   QString::fromLocal8Bit(curl_easy_strerror(curlReady)) + QLatin1Char('\n'));
        return ConsoleExitCode::NotStarted;
    }
    keepRunningWhenReadersGo();
    TParserTexts parserTexts;
    QCoreApplication::installTranslator(&parserTexts);
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() <= 1 && hasOwnConsole()) {
        writeOutput(kDoubleClickText);
        waitForKey();
        curl_global_cleanup();
        return ConsoleExitCode::NotStarted;
    }
    const TConsoleSetup setup = setupFrom(arguments);
    const int exitCode = TConsoleProgram(setup).execute(arguments);
    curl_global_cleanup();
    return exitCode;
}
