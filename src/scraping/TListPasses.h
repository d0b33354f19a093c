#pragma once

#include <QStringList>

class TListWalk;
class TPageMembers;
class TRunRecorder;
class TSkipList;
struct TRunParts;

// The lists of a run, whatever becomes of their members: every address
// line's list walked in order, the recovery pass, the count check, and each
// list's reading told to the run's record (a list read whole at once, so
// that a run cut off later need not read it again; the rest once the
// recovery pass and the count check have had their say). A stop unwinds
// from here (TStopRun).
class TListPasses {
public:
    // skipList: the lists a run leaves out; none for a status check.
    TListPasses(TRunParts& parts, TListWalk& walk, TPageMembers& members, TRunRecorder& recorder,
                const TSkipList* skipList);

    void run(const QStringList& addressLines);

private:
    void walkAddress(const QString& line);
    void recordListsLeft();

    TRunParts& m_parts;
    TListWalk& m_walk;
    TPageMembers& m_members;
    TRunRecorder& m_recorder;
    const TSkipList* m_skipList;
};
