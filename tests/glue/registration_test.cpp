// Loading the plug-in: version announcement, the host version gate, the
// registration of the class descriptions, and the resolution of host entry
// points by name.
#include <math.h>
#include <string.h>

#include "tests/support/plugin_fixture.h"

namespace {

class Registration : public rttest::PluginTest {
protected:
    Registration() : PluginTest("GlueProbe") {}
};

TEST_F(Registration, VersionGateDecidesWhetherClassesAreRegistered) {
    const struct {
        double version;
        bool registers;
    } cases[] = {{2011.0, true}, {2023.0, true}, {100.0, true}, {NAN, true},   {2010.999, false},
                 {99.0, false},  {101.0, false}, {0.0, false},  {-1.0, false}, {1e300, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        session.resetPlatform();
        host().setHostVersion(c.version);
        loadPlugin();
        EXPECT_EQ(host().pluginVersionsAnnounced(), std::vector<int32_t>{13});
        EXPECT_EQ(host().registrations().size(), c.registers ? 2u : 0u);
        // Past a failed gate nothing else is resolved, the eager lock included.
        EXPECT_EQ(host().resolverAsks("REALLockObject"), c.registers ? 1 : 0);
        EXPECT_EQ(host().resolverAsks("PluginRegisterClass"), c.registers ? 1 : 0);
        session.unload();
    }
}

TEST_F(Registration, HostWithoutVersionEntryReadsAsZero) {
    host().setEntryMissing("REALGetRBVersion", true);
    loadPlugin();
    EXPECT_EQ(host().pluginVersionsAnnounced(), std::vector<int32_t>{13});
    EXPECT_TRUE(host().registrations().empty());
}

TEST_F(Registration, HostWithoutRegisterPluginVersionStillRegisters) {
    host().setEntryMissing("RegisterPluginVersion", true);
    loadPlugin();
    EXPECT_TRUE(host().pluginVersionsAnnounced().empty());
    EXPECT_EQ(host().registrations().size(), 2u);
}

TEST_F(Registration, ClassesRegisterInListOrderWithFlagFourAndTheirOffsets) {
    loadPlugin();
    const auto &registered = host().registrations();
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0].name, "GlueProbeRaw");
    EXPECT_EQ(registered[1].name, "SecondProbeRaw");
    for (const auto &r : registered) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.flagsAtRegistration, 4u);
        EXPECT_EQ(r.description->version, 13u);
        EXPECT_STREQ(r.description->superName, "VURuvarArudevEzu");
        ASSERT_NE(r.description->interfaces, nullptr);
        // The host wrote where the class's own record lies: after its header and
        // the 36-byte FilterBaseRecord.
        EXPECT_EQ(r.description->dataOffset, static_cast<int32_t>(sizeof(standin::ObjectHeader) + 36));
    }
    EXPECT_STREQ(registered[1].description->interfaces, "");
}

TEST_F(Registration, ConstructorRunsOnTheClassRecord) {
    loadPlugin();
    HostObject probe = host().createInstance("GlueProbeRaw");
    const auto *own = static_cast<const int32_t *>(host().recordOf(probe, host().classNamed("GlueProbeRaw")));
    EXPECT_EQ(*own, 0x1234);
    host().unlock(probe);
}

// An entry point the host does not have is asked for on every use; the first
// answer is kept and the resolver is not asked again.
TEST_F(Registration, MissingEntryIsAskedAgainUntilFoundThenKept) {
    loadPlugin();
    HostObject probe = host().createInstance("GlueProbeRaw");
    HostObject source = bitmaps().create(3, 2, 5);
    host().setEntryMissing("CreateInstance", true);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(host().call<HostObject>(probe, "Apply(source as RawBitmap) as RawBitmap", source), nullptr);
        EXPECT_EQ(host().resolverAsks("CreateInstance"), i);
    }
    host().setEntryMissing("CreateInstance", false);
    for (int i = 0; i < 3; ++i) {
        HostObject result = host().call<HostObject>(probe, "Apply(source as RawBitmap) as RawBitmap", source);
        ASSERT_NE(result, nullptr);
        host().unlock(result);
    }
    EXPECT_EQ(host().resolverAsks("CreateInstance"), 4);
    EXPECT_EQ(host().resolverAsks("pluginObjectType"), 1);
    EXPECT_EQ(host().resolverAsks("PluginGetPluginData"), 1);
    host().unlock(source);
    host().unlock(probe);
}

}  // namespace
