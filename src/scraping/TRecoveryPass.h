#pragma once

class TListAccount;
class TListWalk;
class TPageMembers;
class TRunContext;
class TRunFailures;
struct TRetry;

// After the last list: the requests that failed for a reason that may pass
// are asked again once, in the order they failed; then each list still
// short of its count is read once more. A failure here is logged and
// counted, never asked again.
class TRecoveryPass {
public:
    TRecoveryPass(TRunContext& context, TRunFailures& failures, TListAccount& account, TListWalk& walk,
                  TPageMembers& members);

    void run();

private:
    void retry(const TRetry& retry);
    bool waitAsAsked(const TRetry& retry);

    TRunContext& m_context;
    TRunFailures& m_failures;
    TListAccount& m_account;
    TListWalk& m_walk;
    TPageMembers& m_members;
};
