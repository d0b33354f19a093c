#include "TBenchWindow.h"

#include "mainform/uMain.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

// The one file of the folder whose name matches, e.g. "log-*.txt".
QString onlyFile(const QString& folder, const QString& pattern) {
    // The folder must end with a slash, since the name is simply appended to it.
    const QStringList names = QDir(folder).entryList({pattern}, QDir::Files);
    if (names.size() != 1)
        throw std::runtime_error(QStringLiteral("expected one %1 in the program folder, found %2")
                                     .arg(pattern)
                                     .arg(names.size())
                                     .toStdString());
    return folder + names.front();
}

// Read a piece at a time: the memory figure measures the run, not this count.
long long lineCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Counts newline characters, so text after the last newline is not counted as a line. A file
    // that can't be opened gives -1.
    long long lines = 0;
    while (!file.atEnd())
        lines += file.read(64 * 1024).count('\n');
    return lines;
}

}  // namespace

TBenchWindow::TBenchWindow(const QString& baseUrl, const QString& caFile)
    : m_programFolder(m_folder.path() + QLatin1Char('/')) {
    TMainFormSettings settings;
    settings.programFolder = m_programFolder;
    settings.baseUrl = baseUrl;
    settings.httpSettings.caFile = caFile;
    settings.openUrl = [](const QString&) {};
    settings.openResultsFile = [](const QString&) { return TShellOpenOutcome::Opened; };
    // Printing the text instead of opening a dialog keeps an unattended run from waiting for a
    // click.
    settings.showMessage = [](QWidget*, const QString&, const QString& text, TMessageIcon) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    };
    settings.endProcess = [](int) {};
    m_form = std::make_unique<TMainForm>(settings);
    m_form->show();
    QCoreApplication::processEvents();
}

// TMainForm is complete only in this file. Members go in reverse order, so the form is destroyed
// before its folder is deleted.
TBenchWindow::~TBenchWindow() = default;

void TBenchWindow::prepare(const QString& pageAddress) {
    for (const QString& name : QDir(m_programFolder).entryList({"data*.csv", "log-*.txt"}, QDir::Files))
        QFile::remove(m_programFolder + name);
    m_form->findChild<QPlainTextEdit*>(QStringLiteral("UrlsMemo"))->setPlainText(pageAddress);
    m_form->findChild<QSpinBox*>(QStringLiteral("IntervalSpinEdit"))->setValue(0);
    QCoreApplication::processEvents();
}

TWindowRunResult TBenchWindow::run() {
    const auto start = std::chrono::steady_clock::now();
    m_form->findChild<QAbstractButton*>(QStringLiteral("StartButton"))->click();
    QEventLoop loop;
    QTimer poll;
    // Asking on a timer also works when the run ends before exec() starts: the first tick then
    // quits the loop. The end is noticed at a tick, so the time can run over by about a
    // millisecond.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!m_form->hasBackgroundWork())
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    TWindowRunResult result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.logPath = onlyFile(m_programFolder, QStringLiteral("log-*.txt"));
    result.resultsPath = onlyFile(m_programFolder, QStringLiteral("data*.csv"));
    // One line is taken off for the heading: 101 newlines give 100 rows.
    result.rows = lineCount(result.resultsPath) - 1;
    return result;
}
