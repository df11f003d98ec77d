// A test fixture that loads a plug-in library into a fresh stand-in platform
// through the shared session, as the Xojo host loads it, and checks
// afterwards that every reference was released and no guard byte of any
// bitmap was overwritten.
#ifndef RAWTRANSFORM_TESTS_SUPPORT_PLUGIN_FIXTURE_H
#define RAWTRANSFORM_TESTS_SUPPORT_PLUGIN_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/plugin_session.h"

namespace rttest {

// The path of a plug-in library next to the test program.
inline std::string pluginPath(const std::string &baseName) {
    return standin::PluginSession::besideExecutable(baseName);
}

// The completion routine's calls since the test began.
inline const std::vector<standin::Completion> &completions() { return standin::PluginSession::completions(); }

class PluginTest : public ::testing::Test {
protected:
    explicit PluginTest(const std::string &library) : library_(library) {}
    void SetUp() override;
    void TearDown() override;
    // Loads the library (SetUp does not) and calls REALPluginMain.
    void loadPlugin();

    standin::Host &host() { return session.host(); }
    standin::RawBitmapSibling &bitmaps() { return session.bitmaps(); }
    standin::FilterBaseSibling &base() { return session.base(); }
    // The completion routine to hand to an asynchronous method.
    void *completion() { return standin::PluginSession::completionRoutine(); }
    standin::PluginSession session;

private:
    std::string library_;
};

}  // namespace rttest

#endif
