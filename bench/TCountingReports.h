/*
 * Stands in for the run's reports: it supplies the address lines at the start and turns log lines
 * into counts, ignoring progress and save calls.
 */
#pragma once

#include "scraping/TRunReports.h"

// The run's reports going nowhere but into counts, for timing the run itself.
class TCountingReports final : public TRunReports {
public:
    explicit TCountingReports(QStringList addressLines) : m_addressLines(std::move(addressLines)) {}

    QStringList runStarting() override { return m_addressLines; }
    void runEnded() override {}
    void saveLogSoFar(const QString&) override {}
    // The prefixes exclude each other, so a line raises at most one of the two special counts;
    // other lines raise only m_logLines.
    void addLogLine(const QString& text) override {
        ++m_logLines;
        if (text.startsWith(QStringLiteral("Ошибка: ")))
            ++m_failures;
        else if (text.startsWith(QStringLiteral("Добавлено в базу: ")))
            ++m_rows;
    }
    void updateProgress(qint32, qint32) override {}
    void updateStagesProgress(qint32, qint32) override {}

    int logLines() const { return m_logLines; }
    int failures() const { return m_failures; }
    int rows() const { return m_rows; }

private:
    QStringList m_addressLines;
    int m_logLines = 0;
    int m_failures = 0;
    int m_rows = 0;
};
