// HostEntryTable: one library-wide slot per host entry point, nil at load.
#include "plugin/host_entry_table.h"

namespace {

// Set through keepHostResolver and read only in resolveHostEntry; while it is nil, lookups answer
// nil and the wrappers below fall back to their neutral results.
HostResolver gResolver = nullptr;

struct HostEntryTable {
    REALGetRBVersionFn getRBVersion;
    PluginRegisterClassFn registerClass;
    REALLockObjectFn lockObject;
    REALUnlockObjectFn unlockObject;
    pluginObjectTypeFn objectType;
    CreateInstanceFn createInstance;
    REALLoadObjectMethodFn loadObjectMethod;
    PluginGetPluginDataFn getPluginData;
};

HostEntryTable gSlots = {};
// Separate from gSlots.lockObject: only resolveEagerLockObject writes it, so a nil here is not
// looked up again on use.
REALLockObjectFn gEagerLockObject = nullptr;

// Fills a nil slot from the resolver; true when the slot now holds an address.
template <typename Fn>
bool haveEntry(Fn &slot, const char *name) {
    // The cast checks nothing, so the name must belong to the slot's function type. A nil answer
    // leaves the slot nil, which is what makes the next call ask again.
    if (slot == nullptr) slot = reinterpret_cast<Fn>(resolveHostEntry(name));
    return slot != nullptr;
}

}  // namespace

// Slots already filled keep their addresses when the resolver is replaced.
void keepHostResolver(HostResolver resolver) { gResolver = resolver; }

void *resolveHostEntry(const char *name) {
    return gResolver != nullptr ? gResolver(name) : nullptr;
}

namespace hostcall {

// The fallback 0.0 is below 2011.0, so without this entry REALPluginMain returns before
// registering any class.
double REALGetRBVersion() {
    return haveEntry(gSlots.getRBVersion, "REALGetRBVersion") ? gSlots.getRBVersion() : 0.0;
}

int32_t PluginRegisterClass(ClassDescription *description) {
    return haveEntry(gSlots.registerClass, "PluginRegisterClass") ? gSlots.registerClass(description)
                                                                  : 0;
}

void REALLockObject(HostObject object) {
    if (haveEntry(gSlots.lockObject, "REALLockObject")) gSlots.lockObject(object);
}

void REALUnlockObject(HostObject object) {
    if (haveEntry(gSlots.unlockObject, "REALUnlockObject")) gSlots.unlockObject(object);
}

HostClassRef pluginObjectType(const char *className) {
    return haveEntry(gSlots.objectType, "pluginObjectType") ? gSlots.objectType(className) : nullptr;
}

HostObject CreateInstance(HostClassRef classRef) {
    return haveEntry(gSlots.createInstance, "CreateInstance") ? gSlots.createInstance(classRef)
                                                              : nullptr;
}

void *REALLoadObjectMethod(HostObject object, const char *declaration) {
    return haveEntry(gSlots.loadObjectMethod, "REALLoadObjectMethod")
               ? gSlots.loadObjectMethod(object, declaration)
               : nullptr;
}

void *PluginGetPluginData(HostObject object, HostClassRef classRef) {
    return haveEntry(gSlots.getPluginData, "PluginGetPluginData")
               ? gSlots.getPluginData(object, classRef)
               : nullptr;
}

bool canCountReferences() {
    // Two locals rather than one && expression, so that a missing lock entry does not skip the
    // lookup of unlock.
    const bool lock = haveEntry(gSlots.lockObject, "REALLockObject");
    const bool unlock = haveEntry(gSlots.unlockObject, "REALUnlockObject");
    return lock && unlock;
}

// Needs keepHostResolver first, or it stores nil.
void resolveEagerLockObject() {
    gEagerLockObject = reinterpret_cast<REALLockObjectFn>(resolveHostEntry("REALLockObject"));
}

void lockObjectEagerly(HostObject object) {
    if (gEagerLockObject != nullptr) {
        gEagerLockObject(object);
    } else {
        // This is the wrapper above, not the host's function: it tries its own slot and does
        // nothing if the entry is still missing.
        REALLockObject(object);
    }
}

}  // namespace hostcall
