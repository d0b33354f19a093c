#pragma once

#include "mainform/uMain.h"
#include "support/TGate.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// Stands for the register where a test sends no request: loopback, and no
// server listens on port 1, so a stray request fails fast and stays local.
inline const QString kUnusedBaseUrl = QStringLiteral("https://127.0.0.1:1");

struct TRecordedMessage {
    QString caption;
    QString text;
    TMessageIcon icon = TMessageIcon::None;
    // For a question: what Enter answers.
    TDefaultAnswer defaultAnswer = TDefaultAnswer::No;
};

// The main window in a temporary program folder, with every desktop action
// recorded instead of performed.
class TWindowHarness {
public:
    // The program folder is a fresh temporary folder, or a folder of the given
    // relative path inside it (made when it does not exist).
    explicit TWindowHarness(QString baseUrl = kUnusedBaseUrl, QString caFile = {}, const QString& subfolder = {},
                            QString tlsLibraryFile = {});

    TMainFormSettings settings();
    // Creates the window (not shown yet), from settings() or from settings a
    // test has changed.
    TMainForm& create();
    TMainForm& create(TMainFormSettings settings);
    TMainForm& form() { return *m_form; }
    void destroy() { m_form.reset(); }

    template <typename Control>
    Control* control(const char* name) const {
        return m_form->findChild<Control*>(QString::fromLatin1(name));
    }
    QPlainTextEdit* logsMemo() const { return control<QPlainTextEdit>("LogsMemo"); }
    QPlainTextEdit* urlsMemo() const { return control<QPlainTextEdit>("UrlsMemo"); }
    QStringList logLines() const;
    // Whether the log holds a line with this text, stamped with the time.
    bool hasLogLine(const QString& text) const;
    QStringList urlLines() const;

    QString folder() const { return m_folder; }
    QString urlsFile() const { return m_folder + QStringLiteral("urls.txt"); }

    // What the window asked of the desktop, in order.
    std::vector<TRecordedMessage> messages;
    // Questions asked; each is answered by the next of answers, and by
    // answerYes once they run out.
    std::vector<TRecordedMessage> questions;
    std::vector<bool> answers;
    bool answerYes = false;
    QStringList openedFiles;
    std::vector<int> exitCodes;
    QStringList openedUrls;
    QStringList openedResultsFiles;
    // Per open: whether it came on the UI thread, and the log files there were.
    std::vector<bool> openedOnUiThread;
    QStringList logFilesWhenOpened;
    // What the desktop answers an open of the results.
    TShellOpenOutcome openAnswer = TShellOpenOutcome::Opened;

private:
    QTemporaryDir m_root;
    QString m_folder;
    QString m_baseUrl;
    QString m_caFile;
    QString m_tlsLibraryFile;
    std::unique_ptr<TMainForm> m_form;
};

// A log line made by the program: a timestamp, ": " and the text.
bool isStampedLine(const QString& line, const QString& text);
