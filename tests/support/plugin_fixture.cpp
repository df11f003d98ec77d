#include "tests/support/plugin_fixture.h"

namespace rttest {

namespace {
std::vector<Completion> gCompletions;
}

std::string pluginPath(const std::string &baseName) {
    return standin::executableDirectory() + standin::pluginFileName(baseName);
}

void RT_CDECL recordCompletion(HostObject target, HostObject filter) {
    gCompletions.push_back(Completion{target, filter});
}

const std::vector<Completion> &completions() { return gCompletions; }

void PluginTest::SetUp() {
    standin::resetPlatform();
    gCompletions.clear();
}

void PluginTest::loadPlugin() {
    ASSERT_TRUE(plugin.load(pluginPath(library_))) << plugin.error();
    plugin.callPluginMain();
}

void PluginTest::TearDown() {
    EXPECT_TRUE(base().waitForBackgroundJobs()) << "a background job did not finish";
    EXPECT_EQ(host().liveObjectCount(), 0u) << "references were not released";
    EXPECT_EQ(bitmaps().guardViolationsOfDestroyed(), 0u) << "a write outside a bitmap's pixels";
    standin::resetPlatform(true);
    plugin.unload();
}

}  // namespace rttest
