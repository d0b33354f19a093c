/*
 * Fetches the register's list of SROs page by page and writes out the member list addresses, one a
 * line. TSroLinkPaging holds the state of the walk: it gives each request's address and body,
 * takes in the answer or the failure, and its advance() decides whether the loop goes round again.
 * The addresses gather in one string and go out after the last page, to a file, a terminal or a
 * pipe. Error lines go to the error stream as they come; they turn the exit code to Errors, but
 * what did arrive is still written.
 */
#include "cli/TLoadLinksCommand.h"

#include "cli/Console.h"
#include "cli/ConsoleHelp.h"
#include "cli/ConsoleOutput.h"
#include "platform/TFailure.h"
#include "platform/TextFile.h"
#include "register/TRequestFailure.h"
#include "session/AddressList.h"
#include "session/RegisterClient.h"
#include "session/TSroLinkPaging.h"

#include <QCommandLineParser>

#include <exception>
#include <memory>

namespace {

const QString kOutput = QStringLiteral("output");

}  // namespace

QList<QCommandLineOption> TLoadLinksCommand::options() {
    return {QCommandLineOption(kOutput,
                               QStringLiteral("записать ссылки в файл, а не в стандартный вывод; если не "
                                              "пришло ни одной ссылки, файл остаётся прежним"),
                               QStringLiteral("ФАЙЛ")),
            helpOption()};
}

int TLoadLinksCommand::execute(const QStringList& arguments) {
    QCommandLineParser parser;
    if (parseCommandLine(parser, options(), arguments)) {
        return showHelp();
    }
    if (!parser.positionalArguments().isEmpty()) {
        throw TUsageError{QStringLiteral("лишний аргумент «%1»").arg(parser.positionalArguments().constFirst())};
    }

    QString clientFailure;
    const std::unique_ptr<THttpClient> client = makeRegisterClient(m_setup.httpSettings, clientFailure);
    if (!client) {
        return notStarted(clientFailure);
    }
    // One lease serves all requests of the loop. It is declared after the client, so it is given
    // back before the client is destroyed.
    const std::unique_ptr<THttpClient::TLease> lease = client->tryAcquire();
    TSroLinkPaging paging(m_setup.baseUrl);
    QString addresses;
    bool anyFailed = false;
    do {
        QString errorLine;
        // Each catch hands the failure to paging, so that advance() below knows how this page
        // ended. TRequestFailure has its own branch because it also carries a status to pass on.
        try {
            const TSroLinkPaging::TPage page =
                paging.arrived(lease->post(paging.address(), paging.body(), paging.contentType()));
            for (const QString& address : page.memberListAddresses) {
                addresses += address + kNewAddressFileLineEnd;
            }
            errorLine = page.errorLine;
        } catch (const TRequestFailure& failure) {
            errorLine = paging.failed(failure.message(), failure.status());
        } catch (const TFailure& failure) {
            errorLine = paging.failed(failure.message());
        } catch (const std::exception& failure) {
            errorLine = paging.failed(QString::fromLocal8Bit(failure.what()));
        }
        // An error line can also come with a page that did arrive; its addresses are kept and the
        // exit code is still Errors.
        if (!errorLine.isEmpty()) {
            anyFailed = true;
            writeError(errorLine + QLatin1Char('\n'));
        }
    } while (paging.advance());

    if (const QString endLine = paging.endLine(); !endLine.isEmpty())
        writeError(endLine + QLatin1Char('\n'));
    if (addresses.isEmpty()) {
        // A register that is down must not empty the list a scheduled job
        // keeps: a file named by --output stays as it was.
        return ConsoleExitCode::Errors;
    }
    if (parser.isSet(kOutput)) {
        try {
            writeTextFile(parser.value(kOutput), addresses, kNewAddressFileEncoding);
        } catch (const TFailure& failure) {
            writeError(QStringLiteral("Ошибка: ") + failure.message() + QLatin1Char('\n'));
            return ConsoleExitCode::Errors;
        }
    } else if (isTerminal(TStream::Output)) {
        writeOutput(addresses);
    } else {
        // A pipe or a redirected file gets the same encoding as --output would write, so both ways
        // give the same list.
        const QByteArray bytes = encodeText(addresses, kNewAddressFileEncoding);
        writeBytes(TStream::Output, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    return anyFailed ? ConsoleExitCode::Errors : ConsoleExitCode::Done;
}
