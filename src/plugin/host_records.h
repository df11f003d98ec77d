// Records and entry-point shapes shared with the Xojo host.
//
// Included by the plug-in and by the stand-in host alike, so that both sides
// read the same layout. Every field is one 32-bit word; the offsets are part
// of the interface and are asserted below.
//
// Who writes what:
//   - The plug-in fills every description in static storage before
//     registration and keeps it for the lifetime of the library.
//   - The host reads the descriptions during PluginRegisterClass and writes
//     one word, ClassDescription::dataOffset; it never frees them.
//   - Strings and lists pointed to are the plug-in's static data.
#ifndef RAWTRANSFORM_PLUGIN_HOST_RECORDS_H
#define RAWTRANSFORM_PLUGIN_HOST_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "base/callconv.h"

// An object of the host, counted by REALLockObject / REALUnlockObject.
typedef struct HostObjectOpaque *HostObject;
// A class as the host knows it (answered by pluginObjectType).
typedef struct HostClassOpaque *HostClassRef;

// The resolver handed to REALPluginMain: entry-point name in, address out,
// nil when the host has no entry point of that name.
typedef void *(RT_CDECL *HostResolver)(const char *name);

// Host entry points, by the name the resolver knows them under.
typedef void(RT_CDECL *RegisterPluginVersionFn)(int32_t version);
typedef double(RT_CDECL *REALGetRBVersionFn)(void);
struct ClassDescription;
typedef int32_t(RT_CDECL *PluginRegisterClassFn)(ClassDescription *description);
typedef void(RT_CDECL *REALLockObjectFn)(HostObject object);
typedef void(RT_CDECL *REALUnlockObjectFn)(HostObject object);
typedef HostClassRef(RT_CDECL *pluginObjectTypeFn)(const char *className);
typedef HostObject(RT_CDECL *CreateInstanceFn)(HostClassRef classRef);
typedef void *(RT_CDECL *REALLoadObjectMethodFn)(HostObject object, const char *declaration);
typedef void *(RT_CDECL *PluginGetPluginDataFn)(HostObject object, HostClassRef classRef);

// Handlers the host calls on its own thread.
typedef void(RT_CDECL *ConstructorHandler)(HostObject instance);
typedef void(RT_CDECL *DestructorHandler)(HostObject instance);
typedef int32_t(RT_CDECL *PropertyGetter)(HostObject instance);
typedef void(RT_CDECL *PropertySetter)(HostObject instance, int32_t value);

// Method handlers have the shape of their declaration (instance first, then
// the declared arguments); the record stores them untyped.
typedef void *MethodHandlerAddress;

// The completion routine of an asynchronous job: told which filter finished.
typedef void(RT_CDECL *CompletionRoutine)(HostObject completeTarget, HostObject filter);

enum : uint32_t {
    kDescriptionVersion = 13,
    kRegisteredFlag = 4,    // ORed into ClassDescription::flags before registration
    kMemberFlags = 4,       // every method and property description
    kEnumerationFlags = 0x20,
};

struct MethodDescription {
    MethodHandlerAddress handler;
    void *secondHandler;      // nil
    const char *declaration;  // registered byte for byte
    uint32_t flags;           // kMemberFlags
    uint32_t reserved[2];     // 0
};

struct PropertyDescription {
    void *firstWord;          // nil
    const char *name;
    const char *type;
    uint32_t flags;           // kMemberFlags
    PropertyGetter getter;
    PropertySetter setter;
    uint32_t reserved[6];     // 0
};

struct EnumerationDescription {
    const char *name;
    const char *type;
    uint32_t flags;           // kEnumerationFlags
    const char *const *entries;
    int32_t entryCount;
    uint32_t reserved[2];     // 0
};

struct ConstantDescription {
    const char *declaration;
    uint32_t reserved[4];     // 0
};

// One list the plug-in leaves empty: nil and 0.
struct UnusedList {
    const void *list;
    int32_t count;
};

struct ClassDescription {
    uint32_t version;                       // 1: kDescriptionVersion
    const char *name;                       // 2
    const char *superName;                  // 3: "VURuvarArudevEzu"
    uint32_t dataSize;                      // 4: size of the class's own record
    int32_t dataOffset;                     // 5: written by the host at registration
    ConstructorHandler constructor;         // 6
    DestructorHandler destructor;           // 7: nil when the class has none
    const PropertyDescription *properties;  // 8
    int32_t propertyCount;                  // 9
    const MethodDescription *methods;       // 10
    int32_t methodCount;                    // 11
    UnusedList unusedA;                     // 12-13
    UnusedList unusedB;                     // 14-15
    const char *interfaces;                 // 16: never nil; "" when none
    UnusedList unusedC;                     // 17-18
    const ConstantDescription *constants;   // 19
    int32_t constantCount;                  // 20
    uint32_t flags;                         // 21: 0 as stored, kRegisteredFlag ORed in
    UnusedList unusedD;                     // 22-23
    UnusedList unusedE;                     // 24-25
    UnusedList unusedF;                     // 26-27
    const EnumerationDescription *enumerations;  // 28
    int32_t enumerationCount;               // 29
};

static_assert(sizeof(void *) == 4, "32-bit addresses only");
static_assert(sizeof(MethodDescription) == 6 * 4, "method description is six words");
static_assert(sizeof(PropertyDescription) == 12 * 4, "property description is twelve words");
static_assert(sizeof(EnumerationDescription) == 7 * 4, "enumeration description is seven words");
static_assert(sizeof(ConstantDescription) == 5 * 4, "constant description is five words");
static_assert(sizeof(ClassDescription) == 29 * 4, "class description is 29 words");
static_assert(offsetof(ClassDescription, dataOffset) == 4 * 4, "field 5");
static_assert(offsetof(ClassDescription, constructor) == 5 * 4, "field 6");
static_assert(offsetof(ClassDescription, methods) == 9 * 4, "field 10");
static_assert(offsetof(ClassDescription, interfaces) == 15 * 4, "field 16");
static_assert(offsetof(ClassDescription, constants) == 18 * 4, "field 19");
static_assert(offsetof(ClassDescription, flags) == 20 * 4, "field 21");
static_assert(offsetof(ClassDescription, enumerations) == 27 * 4, "field 28");
static_assert(offsetof(ClassDescription, enumerationCount) == 28 * 4, "field 29");
static_assert(offsetof(PropertyDescription, getter) == 4 * 4, "getter is the fifth word");
static_assert(offsetof(EnumerationDescription, entries) == 3 * 4, "entries are the fourth word");

#endif
