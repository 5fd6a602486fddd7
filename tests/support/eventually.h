#pragma once

#include <QTest>
#include <gtest/gtest.h>

// Waits on the event loop until a condition holds (5 s unless a timeout in ms is given).
// Qt's own QTRY_* macros report to QTest's log, which GoogleTest never reads: a wait that
// timed out there would leave the test passing.
#define ASSERT_EVENTUALLY(condition)                                                                         \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); })) << #condition
#define ASSERT_EVENTUALLY_WITHIN(condition, timeoutMs)                                                       \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeoutMs)) << #condition
#define ASSERT_EVENTUALLY_EQ(actual, expected)                                                               \
    do {                                                                                                     \
        (void)QTest::qWaitFor([&] { return bool((actual) == (expected)); });                                 \
        ASSERT_EQ(actual, expected);                                                                         \
    } while (false)
#define ASSERT_EVENTUALLY_EQ_WITHIN(actual, expected, timeoutMs)                                             \
    do {                                                                                                     \
        (void)QTest::qWaitFor([&] { return bool((actual) == (expected)); }, timeoutMs);                      \
        ASSERT_EQ(actual, expected);                                                                         \
    } while (false)
