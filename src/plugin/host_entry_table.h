// The host entry points the plug-in calls, each found by name on first use
// and kept. A missing entry point is asked for again on the next use, and
// until the host answers, the call yields its neutral result (0, nil, 0.0 or
// nothing) without calling anything.
//
// Host's thread only: row workers never call the host, so no slot is locked.
#ifndef RAWTRANSFORM_PLUGIN_HOST_ENTRY_TABLE_H
#define RAWTRANSFORM_PLUGIN_HOST_ENTRY_TABLE_H

#include <stdint.h>

#include "plugin/host_records.h"

// The resolver REALPluginMain was given; nil before it ran.
void keepHostResolver(HostResolver resolver);
// Asks the kept resolver; nil without a resolver or an answer.
void *resolveHostEntry(const char *name);

namespace hostcall {

double REALGetRBVersion();
int32_t PluginRegisterClass(ClassDescription *description);
void REALLockObject(HostObject object);
void REALUnlockObject(HostObject object);
HostClassRef pluginObjectType(const char *className);
HostObject CreateInstance(HostClassRef classRef);
void *REALLoadObjectMethod(HostObject object, const char *declaration);
void *PluginGetPluginData(HostObject object, HostClassRef classRef);

// Whether the host can both take and drop references. Without either entry
// the plug-in could only take references it never drops or drop ones it
// never took, so it does nothing that hands a reference over.
bool canCountReferences();

// The copy of REALLockObject resolved once at load, after the version gate.
void resolveEagerLockObject();
// Retains through the eager copy; falls back to the lazily kept slot when the
// host had no REALLockObject at load, so that the caller still receives the
// reference it is owed whenever the host can give one.
void lockObjectEagerly(HostObject object);

}  // namespace hostcall

#endif
