#pragma once

#include <QtGlobal>

class TRunReports;

// The two bars as the run reports them: the page bar (members of the page)
// and the organisation bar (members of the list). Their values carry over
// from one list to the next.
class TRunProgress {
public:
    explicit TRunProgress(TRunReports& reports) : m_reports(reports) {}

    // A list's first page said how many organisations and pages it has.
    void listCounted(qint32 organisations);
    void pagesCounted(qint32 pages) { m_progressMaximum = pages; }
    // A member of the page was dealt with, whether it got a row or not.
    void memberDone(int index, int itemCount);

    qint32 stagesPosition() const { return m_stagesPosition; }
    qint32 stagesMaximum() const { return m_stagesMaximum; }
    // A page asked again takes the organisation bar back to where it stood
    // when the page was first asked for.
    void restoreStages(qint32 position, qint32 maximum);

    // Both bars back to 0, at the run's end.
    void reset();

private:
    TRunReports& m_reports;
    qint32 m_progressMaximum = 0;
    qint32 m_stagesPosition = 0;
    qint32 m_stagesMaximum = 0;
};
