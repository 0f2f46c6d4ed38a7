#pragma once

// Qt 6.7 and 6.8 take QTRY_*'s timeout as std::chrono::milliseconds and then
// narrow its count (a long) to int inside the macro, so that every QTRY_* in
// a test trips -Wconversion at the test's own line (seen with Qt 6.8.2; 6.4
// takes an int, and 6.11 keeps the chrono type throughout). This is Qt 6.8's
// definition with the narrowing spelled out; the timeouts here are seconds,
// far inside an int's range of milliseconds.

#include <QTest>

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0) && QT_VERSION < QT_VERSION_CHECK(6, 9, 0)
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeoutAsGiven) \
    const auto qt_test_timeoutAsMs = [&] { \
        using namespace std::chrono_literals; \
        return std::chrono::milliseconds{timeoutAsGiven}; \
    }(); \
    const int qt_test_timeoutValue = static_cast<int>(qt_test_timeoutAsMs.count()); \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50; \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) } \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
#endif
