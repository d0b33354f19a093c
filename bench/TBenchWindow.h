#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class TMainForm;

// What one run through the real window left behind.
struct TWindowRunResult {
    double seconds = 0;
    QString logPath;
    QString resultsPath;
    long long rows = 0;
};

// The program's main window in a temporary program folder, shown on the
// offscreen platform, against a given register; desktop actions do nothing.
// A run is what a user does: the address typed into UrlsMemo, the interval
// set to 0, Start clicked, and the window idle again at the end.
class TBenchWindow {
public:
    TBenchWindow(const QString& baseUrl, const QString& caFile);
    ~TBenchWindow();
    TBenchWindow(const TBenchWindow&) = delete;
    TBenchWindow& operator=(const TBenchWindow&) = delete;

    // Types the address and readies the window; then run() clicks Start.
    void prepare(const QString& pageAddress);
    // Throws std::runtime_error when the run leaves no single results and log file.
    TWindowRunResult run();

    const QString& programFolder() const { return m_programFolder; }

private:
    QTemporaryDir m_folder;
    QString m_programFolder;
    std::unique_ptr<TMainForm> m_form;
};
