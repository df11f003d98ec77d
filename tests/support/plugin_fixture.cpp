/*
 * Resets the platform before each test and, after it, waits for background jobs and checks for
 * leaks and stray writes.
 */
#include "tests/support/plugin_fixture.h"

namespace rttest {

void PluginTest::SetUp() { session.resetPlatform(); }

// ASSERT_TRUE returns from this function only, so the calling code runs on after a failed load.
void PluginTest::loadPlugin() { ASSERT_TRUE(session.load(pluginPath(library_))) << session.error(); }

void PluginTest::TearDown() {
    EXPECT_TRUE(session.waitForBackgroundJobs()) << "a background job did not finish";
    EXPECT_EQ(host().liveObjectCount(), 0u) << "references were not released";
    EXPECT_EQ(bitmaps().guardViolationsOfDestroyed(), 0u) << "a write outside a bitmap's pixels";
    session.resetPlatform(true);
    session.unload();
}

}  // namespace rttest
