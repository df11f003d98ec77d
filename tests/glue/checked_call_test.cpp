// The stand-in's calling-convention check: a routine declared with the wrong
// convention stops the process instead of running on with a shifted stack.
#include <gtest/gtest.h>

#include "host/checked_call.h"
#include "base/callconv.h"

namespace {

// Subtraction makes argument order visible: {7, 3} must give 4, while swapped arguments would give
// -4 and not match 4u.
int32_t RT_CDECL callerCleans(int32_t a, int32_t b) { return a - b; }
int32_t RT_STDCALL calleeCleans(int32_t a, int32_t b) { return a * b; }

TEST(CheckedCall, RightConventionsPassTheirArgumentsAndResult) {
    EXPECT_EQ(standin::callChecked(reinterpret_cast<const void *>(&callerCleans), {7, 3},
                                   standin::Convention::CallerCleans, "cdecl"),
              4u);
    EXPECT_EQ(standin::callChecked(reinterpret_cast<const void *>(&calleeCleans), {7, 3},
                                   standin::Convention::CalleeCleans, "stdcall"),
              21u);
}

TEST(CheckedCallDeathTest, WrongConventionStopsTheProcess) {
    // The threadsafe style runs the test binary afresh for the dying child, so threads already
    // running here cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // By 32-bit x86 rules the routine pops its two 4-byte arguments itself, so a caller that also
    // cleans up would drop 8 bytes too many.
    EXPECT_DEATH(standin::callChecked(reinterpret_cast<const void *>(&calleeCleans), {7, 3},
                                      standin::Convention::CallerCleans, "worker"),
                 "calling convention");
    // The opposite shift: neither side pops, leaving 8 bytes on the stack.
    EXPECT_DEATH(standin::callChecked(reinterpret_cast<const void *>(&callerCleans), {7, 3},
                                      standin::Convention::CalleeCleans, "handler"),
                 "calling convention");
}

}  // namespace
