// REALPluginMain: the one exported function, called by the host at load.
#include <stdint.h>

#include "plugin/class_list.h"
#include "plugin/host_entry_table.h"
#include "plugin/plugin_export.h"

namespace {

const int32_t kPluginInterfaceVersion = 13;

// Hosts from 2011.0 on, and the development host that reports exactly 100.0.
// A version that is not a number compares as not below and passes.
bool hostVersionPasses(double version) { return !(version < 2011.0) || version == 100.0; }

}  // namespace

extern "C" RT_PLUGIN_EXPORT void RT_CDECL RT_REALIGNS_STACK REALPluginMain(HostResolver resolver) {
    keepHostResolver(resolver);
    auto registerVersion =
        reinterpret_cast<RegisterPluginVersionFn>(resolveHostEntry("RegisterPluginVersion"));
    if (registerVersion != nullptr) registerVersion(kPluginInterfaceVersion);
    if (!hostVersionPasses(hostcall::REALGetRBVersion())) return;
    hostcall::resolveEagerLockObject();
    const ClassList classes = pluginClassList();
    for (int32_t i = 0; i < classes.count; ++i) classes.descriptions[i]->flags |= kRegisteredFlag;
    for (int32_t i = 0; i < classes.count; ++i) hostcall::PluginRegisterClass(classes.descriptions[i]);
}
