/*
 * Keeps the program's texts about itself as fixed strings and inserts the option descriptions
 * between them at run time. The full help opens with the same usage block that follows a rejected
 * command line, then gives each command a paragraph and the option list taken from that command's
 * static options(), so a changed description shows up here without an edit. The help and the usage
 * error are written straight to a stream and give back the exit code; the double-click note is
 * only returned, for the caller to show.
 */
#include "cli/ConsoleHelp.h"

#include "cli/ConsoleOutput.h"
#include "cli/TChangesCommand.h"
#include "cli/TConsoleCommand.h"
#include "cli/TLoadLinksCommand.h"
#include "cli/TRunCommand.h"
#include "cli/TXlsxCommand.h"

#include <QCommandLineOption>
#include <QList>
#include <QStringList>

namespace {

// Shared by helpText() and usageError(). The synopses are written by hand, so an option added to a
// command's options() reaches the option list by itself but has to be added here too. The closing
// newline matters: both users append text straight after it.
const QString kUsage = QStringLiteral(
    "Использование:\n"
    "  orvanta-cli run [--interval СЕКУНДЫ] [--urls ФАЙЛ] [--skip ФАЙЛ] [--out-dir ПАПКА] [--continue] [--quiet]\n"
    "                  [ССЫЛКА...]\n"
    "  orvanta-cli check [--interval СЕКУНДЫ] [--urls ФАЙЛ] [--out-dir ПАПКА] [--quiet] [ССЫЛКА...]\n"
    "  orvanta-cli load-links [--output ФАЙЛ]\n"
    "  orvanta-cli xlsx ФАЙЛ.csv [--output ФАЙЛ.xlsx]\n"
    "  orvanta-cli changes СТАРЫЙ.csv НОВЫЙ.csv [--output ФАЙЛ.xlsx]\n"
    "  orvanta-cli --help | --version\n");

// Each option on a line of its own, its description wrapped to fit a terminal
// of 80 columns.
QString optionLines(const QList<QCommandLineOption>& options) {
    constexpr qsizetype kSynopsisWidth = 20;
    constexpr qsizetype kWidth = 79;
    // Two spaces, the synopsis column and two more make 24 blanks, the same length as the prefix
    // of an option's first line. Wrapped lines thus start under the description, and comparing a
    // line's length with this one tells whether it already holds a word.
    const QString indent(2 + kSynopsisWidth + 2, QLatin1Char(' '));
    QString lines;
    for (const QCommandLineOption& option : options) {
        QStringList names;
        for (const QString& name : option.names()) {
            // One-letter names take one dash, longer ones two: h and help become "-h, --help".
            names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        }
        QString synopsis = names.join(QStringLiteral(", "));
        // An option that takes no value has an empty value name and gets no placeholder.
        if (!option.valueName().isEmpty()) {
            synopsis += QLatin1Char(' ') + option.valueName();
        }
        // The negative field width pads on the right: "-h, --help" is 10 characters and gets 10
        // spaces. A synopsis over 20 is not cut; it makes the line longer than the indent, so even
        // the first word goes through the space or wrap below.
        QString line = QStringLiteral("  %1  ").arg(synopsis, -kSynopsisWidth);
        for (const QString& word : option.description().split(QLatin1Char(' '))) {
            // The 1 is the space before the word: at 70 characters a word of 8 gives 79 and stays,
            // one of 9 gives 80 and moves down. A line with nothing after the indent is not
            // broken, so a word too long for the width runs over the edge instead of leaving an
            // empty line.
            if (line.size() > indent.size() && line.size() + 1 + word.size() > kWidth) {
                lines += line + QLatin1Char('\n');
                line = indent;
            } else if (line.size() > indent.size()) {
                line += QLatin1Char(' ');
            }
            line += word;
        }
        // The loop breaks lines only ahead of a word, so the last one is still unwritten here.
        lines += line + QLatin1Char('\n');
    }
    return lines;
}

// Paragraphs are wrapped by hand in the literals; only option descriptions go through
// optionLines(). Each later paragraph starts with a newline, which sets it off from the list
// before, and ends with one, so the options begin on a fresh line.
QString helpText() {
    return kUsage + QStringLiteral(
                        "\nСбор организаций — членов СРО из реестра без окна программы: для запуска\n"
                        "по расписанию и на компьютере, за которым никто не сидит.\n"
                        "\n"
                        "run — то же, что «СТАРТ» в окне: обходит списки членов СРО по ссылкам из\n"
                        "файла --urls и из аргументов, записывает организации в data<число>.csv, а в\n"
                        "конце — таблицу для Excel data<число>.xlsx и лог в log-<число>.txt. Если\n"
                        "запуск закончил сбор, а в папке есть прошлый законченный сбор хотя бы с\n"
                        "одним общим списком, пишется и таблица изменений\n"
                        "changes-<прошлый>-<новый>.xlsx (первым в ней идёт лист «Наблюдение» по\n"
                        "файлу watch.txt из папки --out-dir). Лог выводится в поток ошибок по ходу\n"
                        "запуска, а в конце в стандартный вывод — полный путь к файлу результатов.\n"
                        "Файлы программа не открывает.\n") +
           optionLines(TRunCommand::options(TRunKind::Collection)) +
           QStringLiteral(
               "\n"
               "check — то же, что «Проверить статусы» в окне: быстро читает только страницы\n"
               "списков по ссылкам, без запроса по каждой организации, и сравнивает статус,\n"
               "название, ИНН и дату регистрации каждой организации с последним законченным\n"
               "сбором или проверкой в папке --out-dir, где есть хотя бы один из этих\n"
               "списков. Пишет check<число>.csv, таблицу изменений\n"
               "changes-<прошлый>-check<число>.xlsx и лог; в стандартный вывод — полный\n"
               "путь к check<число>.csv. Коды завершения — как у run.\n") +
           optionLines(TRunCommand::options(TRunKind::StatusCheck)) +
           QStringLiteral(
               "\n"
               "load-links — то же, что «Загрузить ссылки на все СРО»: ссылки на списки членов\n"
               "всех СРО реестра, по одной на строке, в стандартный вывод.\n") +
           optionLines(TLoadLinksCommand::options()) +
           QStringLiteral(
               "\n"
               "xlsx — таблица для Excel из файла результатов, такая же, какую run пишет в\n"
               "конце запуска: для файла прежнего, остановленного или прерванного запуска. В\n"
               "стандартный вывод — полный путь к таблице.\n") +
           optionLines(TXlsxCommand::options()) +
           QStringLiteral(
               "\n"
               "changes — что изменилось между двумя файлами результатов: таблица с листами\n"
               "«Наблюдение» (по файлу watch.txt рядом с НОВЫЙ.csv), «Новые», «Выбыли»,\n"
               "«Изменения» (по строке на изменённый столбец) и «Сводка».\n"
               "Если рядом лежат сведения о сборе (файл ….run.txt), файл означает весь свой\n"
               "сбор, СРО узнаются по ссылке на список, сравниваются списки, которые есть в\n"
               "обоих сборах (остальные — строки «Сводки»), а выбывшими считаются только\n"
               "организации списков, прочитанных до конца; иначе выбывшие определяются\n"
               "только по СРО, которые есть в новом файле. Итоги идут в поток ошибок, в\n"
               "стандартный вывод — полный путь к таблице; код 1 — в файле были оборванные\n"
               "строки.\n") +
           optionLines(TChangesCommand::options()) +
           QStringLiteral(
               "\n"
               "Коды завершения:\n"
               "  0    запуск закончен, собрано всё (ошибки, исправленные повторным запросом,\n"
               "       не в счёт)\n"
               "  1    собрано не всё (в итоговой строке лога «ошибок» больше нуля), не\n"
               "       удалось записать таблицу для Excel или таблицу изменений, или лог не\n"
               "       удалось сохранить; у load-links — не загрузилась хотя бы одна\n"
               "       страница или в реестре не нашлось ни одной СРО\n"
               "  2    неверные параметры или запуск не удалось начать\n"
               "  130  запуск остановлен по Ctrl+C: текущий запрос прерывается, лог\n"
               "       сохраняется (второе нажатие завершает программу сразу)\n");
}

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

}  // namespace

int showHelp() {
    writeOutput(helpText());
    return ConsoleExitCode::Done;
}

// The reason comes first, after the program's name, then a blank line and only the short usage.
int usageError(const QString& message) {
    writeError(kConsoleProgram + QStringLiteral(": ") + message + QStringLiteral("\n\n") + kUsage +
               QStringLiteral("Подробнее: orvanta-cli --help\n"));
    return ConsoleExitCode::NotStarted;
}

// The text ends by asking for a key, so the caller has to wait for one after writing it.
QString doubleClickText() { return kDoubleClickText; }
