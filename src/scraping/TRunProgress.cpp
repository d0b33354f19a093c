/*
 * Keeps the positions and maximums of both bars between calls, since every report needs the pair.
 */
#include "scraping/TRunProgress.h"

#include "scraping/TRunReports.h"

void TRunProgress::listCounted(qint32 organisations) {
    m_stagesMaximum = organisations;
    m_stagesPosition = 0;
    m_reports.updateStagesProgress(m_stagesPosition, m_stagesMaximum);
}

void TRunProgress::memberDone(int index, int itemCount) {
    ++m_stagesPosition;
    m_reports.updateStagesProgress(m_stagesPosition, m_stagesMaximum);
    m_progressMaximum = itemCount;
    m_reports.updateProgress(index, m_progressMaximum);
}

// Nothing is reported here; the restored values show with the next memberDone().
void TRunProgress::restoreStages(qint32 position, qint32 maximum) {
    m_stagesPosition = position;
    m_stagesMaximum = maximum;
}

// Only the reported positions go to 0; the stored stage position stays as it was.
void TRunProgress::reset() {
    m_reports.updateProgress(0, m_progressMaximum);
    m_reports.updateStagesProgress(0, m_stagesMaximum);
}
