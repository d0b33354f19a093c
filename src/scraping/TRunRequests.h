#pragma once

#include "register/TJsonReader.h"

#include <QString>
#include <memory>

class TRunContext;
class TRunFailures;
class TRunPacing;
struct TRegisterResponse;

// The run's two requests to the register, with the run's rules around them:
// held while paused, ended by a stop before and after the request (a stop
// noticed when a request returns discards its answer, failed or not), and
// read only when the answer is the register's (else they fail like a
// request that may pass). Each throws TFailure when no answer can be read.
class TRunRequests {
public:
    TRunRequests(TRunContext& context, TRunPacing& pacing, TRunFailures& failures)
        : m_context(context), m_pacing(pacing), m_failures(failures) {}

    std::shared_ptr<const TJsonDocument> listPage(const QString& apiAddress, qint32 page);
    TJsonDocument memberInfo(const QString& memberId);

private:
    TJsonDocument readAnswer(const TRegisterResponse& response);

    TRunContext& m_context;
    TRunPacing& m_pacing;
    TRunFailures& m_failures;
};
