// A test fixture that loads a plug-in library into a fresh stand-in platform,
// as the Xojo host loads it, and checks afterwards that every reference was
// released and no guard byte of any bitmap was overwritten.
#ifndef RAWTRANSFORM_TESTS_SUPPORT_PLUGIN_FIXTURE_H
#define RAWTRANSFORM_TESTS_SUPPORT_PLUGIN_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/filter_base_sibling.h"
#include "host/plugin_library.h"
#include "host/raw_bitmap_sibling.h"
#include "host/standin_host.h"

namespace rttest {

// The path of a plug-in library next to the test program.
std::string pluginPath(const std::string &baseName);

// One completion routine call, as the host program saw it.
struct Completion {
    HostObject target;
    HostObject filter;
};
// A completion routine that records its calls (cleared by the fixture).
void RT_CDECL recordCompletion(HostObject target, HostObject filter);
const std::vector<Completion> &completions();

class PluginTest : public ::testing::Test {
protected:
    explicit PluginTest(const std::string &library) : library_(library) {}
    void SetUp() override;
    void TearDown() override;
    // Loads the library (SetUp does not) and calls REALPluginMain.
    void loadPlugin();

    standin::Host &host() { return standin::Host::instance(); }
    standin::RawBitmapSibling &bitmaps() { return standin::RawBitmapSibling::instance(); }
    standin::FilterBaseSibling &base() { return standin::FilterBaseSibling::instance(); }
    standin::PluginLibrary plugin;

private:
    std::string library_;
};

}  // namespace rttest

#endif
