/*
 * Builds window settings whose desktop actions are lambdas that write into the harness's public
 * lists, and owns the window made from them. The constructor settles the folder, settings() ties
 * the lambdas to this harness, and create() makes the window. The readers of the log and of the
 * addresses look up widgets inside that window, so they need create() to have run and destroy()
 * not to have followed.
 */
#include "TWindowHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <algorithm>

TWindowHarness::TWindowHarness(QString baseUrl, QString caFile, const QString& subfolder, QString tlsLibraryFile)
    : m_baseUrl(std::move(baseUrl)), m_caFile(std::move(caFile)), m_tlsLibraryFile(std::move(tlsLibraryFile)) {
    QString folder = m_root.path();
    if (!subfolder.isEmpty()) {
        folder += QLatin1Char('/') + subfolder;
        QDir().mkpath(folder);
    }
    // The separator at the end is part of the value: folder() and urlsFile() have file names
    // appended to them directly.
    m_folder = QDir::toNativeSeparators(folder + QLatin1Char('/'));
}

TMainFormSettings TWindowHarness::settings() {
    TMainFormSettings settings;
    settings.programFolder = m_folder;
    settings.baseUrl = m_baseUrl;
    settings.httpSettings.caFile = m_caFile;
    settings.tlsLibraryFile = m_tlsLibraryFile;
    // The lambdas keep this bare address, so the harness must outlive any window or settings made
    // here. Its own window is the last member and therefore goes first.
    TWindowHarness* self = this;
    settings.openUrl = [self](const QString& url) { self->openedUrls.append(url); };
    settings.openResultsFile = [self](const QString& path) {
        self->openedResultsFiles.append(path);
        self->openedOnUiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        // Names are appended to one flat list: an open that finds two logs adds two entries, so
        // indexes need not match those of openedResultsFiles.
        self->logFilesWhenOpened.append(QDir(self->m_folder).entryList({QStringLiteral("log-*.txt")}, QDir::Files));
        return self->openAnswer;
    };
    settings.showMessage = [self](QWidget*, const QString& caption, const QString& text, TMessageIcon icon) {
        self->messages.push_back({caption, text, icon});
    };
    settings.askQuestion = [self](QWidget*, const QString& caption, const QString& text, TDefaultAnswer defaultAnswer) {
        // The count before the push is the index of this question. With answers {true, false} the
        // third question has index 2 and gets answerYes.
        const std::size_t asked = self->questions.size();
        self->questions.push_back({caption, text, TMessageIcon::None, defaultAnswer});
        return asked < self->answers.size() ? bool(self->answers[asked]) : self->answerYes;
    };
    settings.openFile = [self](const QString& path) { self->openedFiles.append(path); };
    settings.endProcess = [self](int exitCode) { self->exitCodes.push_back(exitCode); };
    return settings;
}

TMainForm& TWindowHarness::create() { return create(settings()); }

TMainForm& TWindowHarness::create(TMainFormSettings settings) {
    // On a second call the new window is built while the old one still exists, and the old one is
    // deleted on assignment. A test that imitates a restart calls destroy() first.
    m_form = std::make_unique<TMainForm>(std::move(settings));
    return *m_form;
}

QStringList TWindowHarness::logLines() const { return logsMemo()->toPlainText().split(QLatin1Char('\n')); }

bool TWindowHarness::hasLogLine(const QString& text) const {
    const QStringList lines = logLines();
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return isStampedLine(line, text); });
}

// Splitting an empty text would give one empty line, so an empty memo is turned into an empty list
// here; logLines() does not do this.
QStringList TWindowHarness::urlLines() const {
    const QString text = urlsMemo()->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The stamp itself is not parsed: any non-empty text before ": " will do. "12:00: done" matches
// "done", while ": done" does not, being no longer than the tail.
bool isStampedLine(const QString& line, const QString& text) {
    const QString tail = QStringLiteral(": ") + text;
    return line.size() > tail.size() && line.endsWith(tail);
}
