#pragma once

#include <cstdint>

class TRunContext;

// The pace of list requests: at least the interval setting between the end
// of one list request and the start of the next, one and a half intervals
// before every tenth, counted across all lists and both passes, failed
// requests included. Member requests are not paced: they are asked inside
// the wait that follows their page.
class TRunPacing {
public:
    explicit TRunPacing(TRunContext& context) : m_context(context) {}

    // Before a list request. A stop ends the wait, a pause holds it.
    void waitBeforeListRequest();
    // A list request ended, answered or not: the next one waits from now.
    void listRequestEnded();

private:
    TRunContext& m_context;
    int m_counter = 0;
    std::uint32_t m_lastListTick = 0;
};
