// The stand-in for the Xojo host: the resolver and entry points a plug-in
// expects, an object model with reference counts, class registration, and
// calls of registered methods by their declaration strings.
//
// Everything here runs on the thread that plays the host's main thread (the
// test's thread), except where a function says otherwise. The stand-in is
// one per process: plug-ins reach it through a plain resolver function.
//
// Objects: an instance is [ObjectHeader][records of its class chain, base
// first]. For a class derived from VURuvarArudevEzu that is
// [header][36-byte FilterBaseRecord][the class's own record]. The header
// holds the reference count; an object whose count reaches zero is destroyed
// at once (its destructors run, a RawBitmap frees its pixels).
#ifndef RAWTRANSFORM_HOST_STANDIN_HOST_H
#define RAWTRANSFORM_HOST_STANDIN_HOST_H

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/checked_call.h"
#include "host/recycling_allocator.h"
#include "plugin/host_records.h"

namespace standin {

struct HostClass;

struct ObjectHeader {
    uint32_t magic;
    int32_t refCount;
    HostClass *cls;
    uint32_t serial;
};
static_assert(sizeof(ObjectHeader) == 16, "the host's header before the records");

// How the stand-in's own sibling classes set up and tear down their record.
typedef std::function<void(HostObject)> NativeHook;

// A class the host knows: registered by a plug-in or provided by a sibling.
struct HostClass {
    std::string name;
    HostClass *super = nullptr;
    int32_t dataOffset = 0;       // where this class's own record starts
    uint32_t instanceSize = 0;    // header and every record of the chain
    const ClassDescription *description = nullptr;  // nil for sibling classes
    NativeHook nativeInit;        // sibling classes: after the record is zeroed
    NativeHook nativeDestroy;     // sibling classes: before the memory is freed
    std::map<std::string, void *, std::less<>> methods;  // declaration -> handler
};

// One call of PluginRegisterClass, as the host saw it.
struct Registration {
    const ClassDescription *description;
    std::string name;
    uint32_t flagsAtRegistration;
};

// The kinds of value a declaration names, as the handler receives them.
enum class ValueKind { None, Object, Integer, UInt32, Double, Color, Ptr, ByRefInteger };

struct Declaration {
    std::string name;
    std::vector<ValueKind> arguments;
    ValueKind result = ValueKind::None;
};

// Parses "Name(a as Integer, ByRef b as Integer) as RawBitmap"; fatal when
// the text is not a declaration.
Declaration parseDeclaration(const std::string &text);

class Host {
public:
    static Host &instance();

    // Back to a host with only the sibling classes: every switch off, every
    // counter 0, version 2023.0. Fatal while objects other than those the
    // caller declared kept are alive (a leak); pass allowLive to skip that.
    void reset(bool allowLive = false);

    // --- the resolver and the entry points ---
    static void *RT_CDECL resolve(const char *name);
    void setHostVersion(double version) { version_ = version; }
    double hostVersion() const { return version_; }
    // A missing entry point is not known to the resolver.
    void setEntryMissing(const std::string &name, bool missing);
    // A present entry point that answers nil (CreateInstance,
    // REALLoadObjectMethod, PluginGetPluginData, pluginObjectType).
    void setAnswersNil(const std::string &name, bool nil);
    bool answersNil(const char *name) const;
    // REALLockObject answered with two addresses: the first ask gets one,
    // every later ask another, whose calls are also counted under
    // kLaterLockObject, so that a test can tell which copy a plug-in used.
    void setSplitsLockObject(bool splits) { splitsLockObject_ = splits; }
    static constexpr const char *kLaterLockObject = "REALLockObject (later answer)";
    int resolverAsks(const std::string &name) const;
    int entryCalls(const std::string &name) const;
    // Counted on every entry-point call: a name looked up in place, so that
    // the count adds no allocation to the plug-in's calls.
    void countEntryCall(const char *name) {
        auto it = entryCalls_.find(std::string_view(name));
        if (it != entryCalls_.end()) {
            ++it->second;
        } else {
            entryCalls_.emplace(name, 1);
        }
    }
    const std::vector<int32_t> &pluginVersionsAnnounced() const { return versionsAnnounced_; }
    void announcePluginVersion(int32_t version) { versionsAnnounced_.push_back(version); }

    // --- classes ---
    HostClass *defineSiblingClass(const std::string &name, const std::string &superName,
                                  uint32_t recordSize, NativeHook init, NativeHook destroy);
    void addSiblingMethod(const std::string &className, const std::string &declaration, void *handler);
    int32_t registerPluginClass(ClassDescription *description);
    HostClass *classNamed(const std::string &name) const;
    const std::vector<Registration> &registrations() const { return registrations_; }
    static bool derivesFrom(const HostClass *cls, const HostClass *ancestor);

    // --- objects ---
    // A new instance with one reference (the caller's); its constructors ran.
    HostObject createInstance(HostClass *cls);
    HostObject createInstance(const std::string &className);
    void lock(HostObject object);
    void unlock(HostObject object);
    int32_t refCount(HostObject object) const;
    bool isLive(HostObject object) const;
    size_t liveObjectCount() const { return live_.size(); }
    HostClass *classOf(HostObject object) const;
    // The record of `cls` inside `object`; nil when object is not one.
    void *recordOf(HostObject object, const HostClass *cls) const;
    // REALLockObject calls of the handler call in progress (a nested call has
    // its own); the hook before a call still sees the enclosing call's.
    const std::vector<HostObject> &locksInCurrentCall() const { return locksInCall_; }

    // --- calling what a plug-in registered ---
    // Looked up by a view: the text's length is taken once, not at every
    // key compared.
    void *methodAddress(HostObject instance, std::string_view declaration) const;
    // Calls the handler registered under `declaration` with typed arguments,
    // checked against the declaration's kinds and the calling convention.
    template <typename Result = void, typename... Args>
    Result call(HostObject instance, const char *declaration, Args... args);
    template <typename Result = void, typename... Args>
    Result call(HostObject instance, const std::string &declaration, Args... args) {
        return call<Result>(instance, declaration.c_str(), args...);
    }
    int32_t getProperty(HostObject instance, const std::string &name);
    void setProperty(HostObject instance, const std::string &name, int32_t value);

    // Hooks the filter base sibling uses around every method handler call;
    // the second is told what the handler returned (eax) and its kind.
    std::function<void(HostObject)> beforeHandlerCall;
    std::function<void(HostObject, uint32_t, ValueKind)> afterHandlerCall;

private:
    Host();
    ~Host();
    uint32_t callHandler(HostObject instance, const char *declaration, const ValueKind *given, size_t givenCount,
                         ValueKind resultKind, const uint32_t *words, size_t wordCount);
    const PropertyDescription *propertyNamed(HostObject instance, const std::string &name) const;
    void destroy(HostObject object);
    void construct(HostClass *cls, HostObject object);

    double version_ = 2023.0;
    std::map<std::string, bool> missing_;
    std::map<std::string, bool, std::less<>> nilAnswers_;
    bool splitsLockObject_ = false;
    mutable std::map<std::string, int> resolverAsks_;
    std::map<std::string, int, std::less<>> entryCalls_;
    std::vector<int32_t> versionsAnnounced_;
    std::vector<HostClass *> classes_;
    std::vector<Registration> registrations_;
    std::map<HostObject, bool, std::less<HostObject>, RecyclingAllocator<std::pair<const HostObject, bool>>> live_;
    std::vector<HostObject> locksInCall_;
    int handlerDepth_ = 0;  // handler calls in progress (nested by completion routines)
    std::map<std::string, Declaration, std::less<>> parsedDeclarations_;  // parsed once per text
    uint32_t nextSerial_ = 1;
    size_t siblingClassCount_ = 0;
};

// --- typed argument marshalling for Host::call ---
namespace detail {

// The words and kinds of one call, on the caller's stack: a call of the
// benchmark's loop allocates nothing of its own.
template <typename T, size_t Capacity>
struct CallList {
    T items[Capacity];
    size_t count = 0;
    void push_back(T value) {
        if (count == Capacity) fatal("a method call with too many arguments");
        items[count++] = value;
    }
};

template <size_t Args>
struct CallArguments {
    CallList<uint32_t, 1 + 2 * Args> words;  // the instance, then one or two words an argument
    CallList<ValueKind, Args + 1> kinds;
};

template <typename T>
ValueKind kindOf() {
    if (std::is_same<T, HostObject>::value || std::is_same<T, std::nullptr_t>::value) return ValueKind::Object;
    if (std::is_same<T, int32_t>::value) return ValueKind::Integer;
    if (std::is_same<T, uint32_t>::value) return ValueKind::UInt32;
    if (std::is_same<T, double>::value) return ValueKind::Double;
    if (std::is_same<T, int32_t *>::value) return ValueKind::ByRefInteger;
    if (std::is_pointer<T>::value) return ValueKind::Ptr;
    return ValueKind::None;
}

template <typename Words, typename T>
void pushOne(Words &words, T value) {
    static_assert(sizeof(T) == 4 || sizeof(T) == 8, "arguments are one or two words");
    uint32_t parts[2] = {0, 0};
    __builtin_memcpy(parts, &value, sizeof(T));
    words.push_back(parts[0]);
    if (sizeof(T) == 8) words.push_back(parts[1]);
}

template <typename Words>
void pushOne(Words &words, std::nullptr_t) {
    words.push_back(0);
}

template <typename Arguments>
void pushWords(Arguments &) {}

template <typename Arguments, typename First, typename... Rest>
void pushWords(Arguments &arguments, First first, Rest... rest) {
    arguments.kinds.push_back(kindOf<First>());
    pushOne(arguments.words, first);
    pushWords(arguments, rest...);
}

}  // namespace detail

template <typename Result, typename... Args>
Result Host::call(HostObject instance, const char *declaration, Args... args) {
    detail::CallArguments<sizeof...(Args)> arguments;
    detail::pushOne(arguments.words, instance);
    detail::pushWords(arguments, args...);
    const ValueKind resultKind = std::is_void<Result>::value ? ValueKind::None : detail::kindOf<Result>();
    const uint32_t eax = callHandler(instance, declaration, arguments.kinds.items, arguments.kinds.count,
                                     resultKind, arguments.words.items, arguments.words.count);
    if constexpr (std::is_void<Result>::value) {
        (void)eax;
    } else {
        static_assert(sizeof(Result) == 4, "handlers return one word");
        Result result;
        __builtin_memcpy(&result, &eax, 4);
        return result;
    }
}

}  // namespace standin

#endif
