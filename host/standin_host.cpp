/*
 * Plays the application that a plug-in is loaded into: it hands out entry points by name, keeps
 * the classes, counts references and calls the plug-in's handlers. The plug-in gets its addresses
 * from Host::resolve(); each entry function counts the call and passes it on to the one Host
 * object. An instance is a single zeroed block, an ObjectHeader followed by the record of each
 * class in its chain, base first. Sibling classes have to be defined before plug-in classes are
 * registered, because reset() removes whatever was added after them. Misuse such as a dead handle
 * or a wrong calling convention ends in fatal(), which aborts the process.
 */
#include "host/standin_host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cctype>

namespace standin {

namespace {

// Set when an instance is created and zeroed just before its memory is freed. Whether a handle is
// alive is decided by the live_ table, not by this mark.
const uint32_t kObjectMagic = 0x424f5452;  // "RTOB"

// The casts to unsigned char are needed because isspace is undefined for negative values. Text of
// blanks only gives an empty string.
std::string trim(const std::string &text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string lower(std::string text) {
    for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Integer-based enumerations of the siblings travel as Integer.
ValueKind kindOfTypeName(const std::string &typeName) {
    const std::string t = lower(trim(typeName));
    if (t == "integer" || t == "int32" || t == "rawbitmap.rawbitmapformat") return ValueKind::Integer;
    if (t == "uint32") return ValueKind::UInt32;
    if (t == "double") return ValueKind::Double;
    if (t == "color") return ValueKind::Color;
    if (t == "ptr") return ValueKind::Ptr;
    // A name not listed above is taken for a class. A misspelled "Integr" is therefore not
    // reported here but becomes Object, and callHandler() then refuses an Integer given for it.
    return ValueKind::Object;
}

// The test is one-sided: a declared Color accepts a UInt32, but a declared UInt32 does not accept
// a Color. Likewise a Ptr takes a by-reference integer or an object, not the reverse.
bool kindsAgree(ValueKind declared, ValueKind given) {
    if (declared == given) return true;
    if (declared == ValueKind::Color && given == ValueKind::UInt32) return true;
    if (declared == ValueKind::Ptr && (given == ValueKind::ByRefInteger || given == ValueKind::Object)) return true;
    return false;
}

// A handle is simply the address of the instance's header, so this must be used only on live
// objects.
ObjectHeader *headerOf(HostObject object) { return reinterpret_cast<ObjectHeader *>(object); }

void RT_CDECL entryRegisterPluginVersion(int32_t version);
double RT_CDECL entryGetRBVersion();
int32_t RT_CDECL entryRegisterClass(ClassDescription *description);
void RT_CDECL entryLockObject(HostObject object);
void RT_CDECL entryLockObjectLater(HostObject object);
void RT_CDECL entryUnlockObject(HostObject object);
HostClassRef RT_CDECL entryObjectType(const char *name);
HostObject RT_CDECL entryCreateInstance(HostClassRef classRef);
void *RT_CDECL entryLoadObjectMethod(HostObject object, const char *declaration);
void *RT_CDECL entryGetPluginData(HostObject object, HostClassRef classRef);

struct EntryPoint {
    const char *name;
    void *address;
};

// Names are compared exactly, including case, and one that is not listed resolves to null.
// entryLockObjectLater is left out because only resolve() decides when to hand it out.
const EntryPoint kEntryPoints[] = {
    {"RegisterPluginVersion", reinterpret_cast<void *>(&entryRegisterPluginVersion)},
    {"REALGetRBVersion", reinterpret_cast<void *>(&entryGetRBVersion)},
    {"PluginRegisterClass", reinterpret_cast<void *>(&entryRegisterClass)},
    {"REALLockObject", reinterpret_cast<void *>(&entryLockObject)},
    {"REALUnlockObject", reinterpret_cast<void *>(&entryUnlockObject)},
    {"pluginObjectType", reinterpret_cast<void *>(&entryObjectType)},
    {"CreateInstance", reinterpret_cast<void *>(&entryCreateInstance)},
    {"REALLoadObjectMethod", reinterpret_cast<void *>(&entryLoadObjectMethod)},
    {"PluginGetPluginData", reinterpret_cast<void *>(&entryGetPluginData)},
};

void RT_CDECL entryRegisterPluginVersion(int32_t version) {
    Host::instance().countEntryCall("RegisterPluginVersion");
    Host::instance().announcePluginVersion(version);
}

double RT_CDECL entryGetRBVersion() {
    Host::instance().countEntryCall("REALGetRBVersion");
    return Host::instance().hostVersion();
}

int32_t RT_CDECL entryRegisterClass(ClassDescription *description) {
    Host::instance().countEntryCall("PluginRegisterClass");
    return Host::instance().registerPluginClass(description);
}

void RT_CDECL entryLockObject(HostObject object) {
    Host::instance().countEntryCall("REALLockObject");
    Host::instance().lock(object);
}

// One call through this address counts twice, under kLaterLockObject and, through
// entryLockObject(), under "REALLockObject", so the latter remains the total of both addresses.
void RT_CDECL entryLockObjectLater(HostObject object) {
    Host::instance().countEntryCall(Host::kLaterLockObject);
    entryLockObject(object);
}

void RT_CDECL entryUnlockObject(HostObject object) {
    Host::instance().countEntryCall("REALUnlockObject");
    Host::instance().unlock(object);
}

HostClassRef RT_CDECL entryObjectType(const char *name) {
    Host &host = Host::instance();
    host.countEntryCall("pluginObjectType");
    // The call is counted even when the answer is nil. A class that is not defined gives nil as
    // well, through classNamed().
    if (host.answersNil("pluginObjectType") || name == nullptr) return nullptr;
    return reinterpret_cast<HostClassRef>(host.classNamed(name));
}

HostObject RT_CDECL entryCreateInstance(HostClassRef classRef) {
    Host &host = Host::instance();
    host.countEntryCall("CreateInstance");
    // Checked ahead of the simulated nil answer, so a nil class reference is fatal in either case.
    if (classRef == nullptr) fatal("CreateInstance was called with a nil class reference");
    if (host.answersNil("CreateInstance")) return nullptr;
    return host.createInstance(reinterpret_cast<HostClass *>(classRef));
}

void *RT_CDECL entryLoadObjectMethod(HostObject object, const char *declaration) {
    Host &host = Host::instance();
    host.countEntryCall("REALLoadObjectMethod");
    if (!host.isLive(object)) fatal("REALLoadObjectMethod on an object that is not alive");
    if (host.answersNil("REALLoadObjectMethod") || declaration == nullptr) return nullptr;
    // Null if no class in the object's chain has a method under exactly this declaration text.
    return host.methodAddress(object, declaration);
}

void *RT_CDECL entryGetPluginData(HostObject object, HostClassRef classRef) {
    Host &host = Host::instance();
    host.countEntryCall("PluginGetPluginData");
    if (classRef == nullptr) fatal("PluginGetPluginData was called with a nil class reference");
    if (!host.isLive(object)) fatal("PluginGetPluginData on an object that is not alive");
    if (host.answersNil("PluginGetPluginData")) return nullptr;
    // Also null when the object is alive but does not derive from the class asked for.
    return host.recordOf(object, reinterpret_cast<HostClass *>(classRef));
}

}  // namespace

// Turns the declaration text into kinds. "Scale(src As RawBitmap, ByRef n As Integer) As Double"
// gives the name "Scale", the arguments Object and ByRefInteger, and the result Double. Text
// without a parenthesised list is fatal.
Declaration parseDeclaration(const std::string &text) {
    Declaration declaration;
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        fatal("not a method declaration:", text.c_str());
    }
    declaration.name = trim(text.substr(0, open));
    const std::string inside = text.substr(open + 1, close - open - 1);
    size_t start = 0;
    // An empty list skips the loop. A trailing comma leads to one more round with an empty
    // argument, which has no " as " and is fatal.
    while (!trim(inside).empty() && start <= inside.size()) {
        size_t comma = inside.find(',', start);
        if (comma == std::string::npos) comma = inside.size();
        std::string argument = trim(inside.substr(start, comma - start));
        const size_t as = lower(argument).find(" as ");
        if (as == std::string::npos) fatal("an argument without a type in", text.c_str());
        const bool byRef = lower(argument).compare(0, 6, "byref ") == 0;
        const ValueKind kind = kindOfTypeName(argument.substr(as + 4));
        // With "byref" the named type no longer matters: the argument is a ByRefInteger.
        declaration.arguments.push_back(byRef ? ValueKind::ByRefInteger : kind);
        start = comma + 1;
        if (comma == inside.size()) break;
    }
    // Text after the closing parenthesis has to be "as" and a type; without any, the result keeps
    // the default of Declaration.
    const std::string tail = lower(trim(text.substr(close + 1)));
    if (!tail.empty()) {
        if (tail.compare(0, 3, "as ") != 0) fatal("a result without 'as' in", text.c_str());
        declaration.result = kindOfTypeName(tail.substr(3));
    }
    return declaration;
}

Host &Host::instance() {
    static Host host;
    return host;
}

Host::Host() {}

Host::~Host() {
    for (HostClass *cls : classes_) delete cls;
}

// With allowLive, surviving objects are only forgotten: their destructors do not run, their memory
// is not freed, and their handles count as dead from here on. Without it a survivor is a leak,
// which is listed and then fatal.
void Host::reset(bool allowLive) {
    if (!allowLive && !live_.empty()) {
        fprintf(stderr, "stand-in host: %u object(s) still alive at reset\n",
                static_cast<unsigned>(live_.size()));
        // This has to happen before classes are deleted, since each header points to the class
        // whose name is printed.
        for (const auto &entry : live_) {
            const ObjectHeader *header = headerOf(entry.first);
            fprintf(stderr, "  %s #%u with %d reference(s)\n", header->cls->name.c_str(),
                    header->serial, header->refCount);
        }
        fatal("a reference was leaked");
    }
    live_.clear();
    version_ = 2023.0;
    missing_.clear();
    nilAnswers_.clear();
    splitsLockObject_ = false;
    resolverAsks_.clear();
    entryCalls_.clear();
    versionsAnnounced_.clear();
    registrations_.clear();
    locksInCall_.clear();
    // Plug-in classes go; the sibling classes defined first stay.
    while (classes_.size() > siblingClassCount_) {
        // Taking classes off the end is enough, because defineSiblingClass() refuses to add a
        // sibling after a plug-in class. Pointers to sibling classes therefore stay valid across
        // resets.
        delete classes_.back();
        classes_.pop_back();
    }
}

void *RT_CDECL Host::resolve(const char *name) {
    Host &host = instance();
    if (name == nullptr) fatal("the resolver was asked for a nil name");
    // Counted first, so that asks for an entry set as missing show up too.
    ++host.resolverAsks_[name];
    if (host.missing_[name]) return nullptr;
    // The count already includes this ask, so the first one gets the usual address and every later
    // one gets entryLockObjectLater.
    if (host.splitsLockObject_ && strcmp(name, "REALLockObject") == 0 && host.resolverAsks_[name] > 1) {
        return reinterpret_cast<void *>(&entryLockObjectLater);
    }
    for (const EntryPoint &entry : kEntryPoints) {
        if (strcmp(entry.name, name) == 0) return entry.address;
    }
    return nullptr;
}

void Host::setEntryMissing(const std::string &name, bool missing) { missing_[name] = missing; }
void Host::setAnswersNil(const std::string &name, bool nil) { nilAnswers_[name] = nil; }

// Uses find() and not [], so that asking adds no entry; a name that was never set answers false.
bool Host::answersNil(const char *name) const {
    auto it = nilAnswers_.find(name);
    return it != nilAnswers_.end() && it->second;
}

int Host::resolverAsks(const std::string &name) const { return resolverAsks_[name]; }

int Host::entryCalls(const std::string &name) const {
    auto it = entryCalls_.find(name);
    return it == entryCalls_.end() ? 0 : it->second;
}

HostClass *Host::defineSiblingClass(const std::string &name, const std::string &superName,
                                    uint32_t recordSize, NativeHook init, NativeHook destroy) {
    // The two numbers differ once a plug-in class is registered. Siblings have to form the front
    // of the list, because reset() cuts it back to siblingClassCount_.
    if (classes_.size() != siblingClassCount_) fatal("sibling classes are defined before plug-ins load");
    HostClass *cls = new HostClass;
    cls->name = name;
    cls->super = superName.empty() ? nullptr : classNamed(superName);
    // A record starts where its base class's instance ends, or right after the header. Were the
    // header 16 bytes and the base record 40, the base would have its data at 16 and the derived
    // class at 56.
    const uint32_t start = cls->super ? cls->super->instanceSize : sizeof(ObjectHeader);
    cls->dataOffset = static_cast<int32_t>(start);
    cls->instanceSize = start + recordSize;
    cls->nativeInit = init;
    cls->nativeDestroy = destroy;
    classes_.push_back(cls);
    siblingClassCount_ = classes_.size();
    return cls;
}

void Host::addSiblingMethod(const std::string &className, const std::string &declaration, void *handler) {
    HostClass *cls = classNamed(className);
    if (cls == nullptr) fatal("no sibling class", className.c_str());
    // The key is the whole declaration and not just the name, so overloads can stand side by side;
    // the same text again replaces the handler.
    cls->methods[declaration] = handler;
}

int32_t Host::registerPluginClass(ClassDescription *description) {
    if (description == nullptr) fatal("PluginRegisterClass with a nil description");
    // Logged ahead of the checks, so that refused registrations appear as well.
    registrations_.push_back(Registration{description, description->name ? description->name : "",
                                          description->flags});
    if (description->name == nullptr || description->superName == nullptr) return 0;
    HostClass *super = classNamed(description->superName);
    // Refused with 0 when the base class is unknown or the name is taken. A plug-in must therefore
    // register a base class before the classes derived from it.
    if (super == nullptr || classNamed(description->name) != nullptr) return 0;
    HostClass *cls = new HostClass;
    cls->name = description->name;
    cls->super = super;
    // The description is kept by pointer, and its constructor, destructor and properties are read
    // through it later, so it must outlive the class. The methods are copied into the map below.
    cls->description = description;
    cls->dataOffset = static_cast<int32_t>(super->instanceSize);
    cls->instanceSize = super->instanceSize + description->dataSize;
    for (int32_t i = 0; i < description->methodCount; ++i) {
        const MethodDescription &method = description->methods[i];
        cls->methods[method.declaration] = method.handler;
    }
    // Written back into the plug-in's own structure, which tells it where its data starts within
    // an instance.
    description->dataOffset = cls->dataOffset;
    classes_.push_back(cls);
    return 1;
}

HostClass *Host::classNamed(const std::string &name) const {
    for (HostClass *cls : classes_) {
        if (cls->name == name) return cls;
    }
    return nullptr;
}

bool Host::derivesFrom(const HostClass *cls, const HostClass *ancestor) {
    // Starts at the class itself, so a class counts as deriving from itself. A null ancestor never
    // matches and gives false.
    for (; cls != nullptr; cls = cls->super) {
        if (cls == ancestor) return true;
    }
    return false;
}

HostObject Host::createInstance(HostClass *cls) {
    if (cls == nullptr) fatal("createInstance of no class");
    // Zeroed memory is relied on: RawBitmap's constructor, for one, takes a non-null pixels
    // pointer as a sign that it has run before.
    void *memory = calloc(1, cls->instanceSize);
    if (memory == nullptr) return nullptr;
    ObjectHeader *header = static_cast<ObjectHeader *>(memory);
    header->magic = kObjectMagic;
    header->refCount = 1;
    header->cls = cls;
    header->serial = nextSerial_++;
    HostObject object = reinterpret_cast<HostObject>(memory);
    // Must precede construct(): hooks and constructors ask for the object's record, and that works
    // only for an object listed as live.
    live_[object] = true;
    construct(cls, object);
    return object;
}

// Constructors run base first.
void Host::construct(HostClass *cls, HostObject object) {
    // The base record is ready by the time a derived constructor runs; destroy() goes the other
    // way.
    if (cls->super != nullptr) construct(cls->super, object);
    if (cls->nativeInit) cls->nativeInit(object);
    if (cls->description && cls->description->constructor) {
        // The handle travels as one 32-bit word, so this builds only where pointers are 32 bits
        // wide.
        callChecked(reinterpret_cast<const void *>(cls->description->constructor),
                    {reinterpret_cast<uint32_t>(object)}, Convention::CallerCleans, "constructor");
    }
}

HostObject Host::createInstance(const std::string &className) {
    HostClass *cls = classNamed(className);
    if (cls == nullptr) fatal("no class named", className.c_str());
    return createInstance(cls);
}

void Host::lock(HostObject object) {
    // Recorded before any check, so locksInCall_ also shows locks of nil, which otherwise do
    // nothing.
    locksInCall_.push_back(object);
    if (object == nullptr) return;
    if (!isLive(object)) fatal("REALLockObject on an object that is not alive");
    ++headerOf(object)->refCount;
}

// Unlike lock(), this does not accept nil. Giving up the last reference destroys the object at
// once, so the caller must not touch the handle afterwards.
void Host::unlock(HostObject object) {
    if (object == nullptr) fatal("REALUnlockObject with nil");
    if (!isLive(object)) fatal("REALUnlockObject on an object that is not alive");
    ObjectHeader *header = headerOf(object);
    if (header->refCount <= 0) fatal("reference count below zero");
    if (--header->refCount == 0) destroy(object);
}

void Host::destroy(HostObject object) {
    ObjectHeader *header = headerOf(object);
    // Runs from the most derived class to the base, so a destructor still finds the base records
    // intact. The object stays in live_ until the loop ends, because destructors and hooks look up
    // its record.
    for (HostClass *c = header->cls; c != nullptr; c = c->super) {
        if (c->description && c->description->destructor) {
            callChecked(reinterpret_cast<const void *>(c->description->destructor),
                        {reinterpret_cast<uint32_t>(object)}, Convention::CallerCleans, "destructor");
        }
        if (c->nativeDestroy) c->nativeDestroy(object);
    }
    live_.erase(object);
    header->magic = 0;
    free(object);
}

int32_t Host::refCount(HostObject object) const {
    // A destroyed object reports 0 without its freed memory being read.
    if (!isLive(object)) return 0;
    return headerOf(object)->refCount;
}

// Looks up the address without reading through it, so a stale handle may be asked about. If the
// heap has given that address to a new instance, the answer is about the new one.
bool Host::isLive(HostObject object) const { return object != nullptr && live_.count(object) != 0; }

HostClass *Host::classOf(HostObject object) const {
    return isLive(object) ? headerOf(object)->cls : nullptr;
}

void *Host::recordOf(HostObject object, const HostClass *cls) const {
    HostClass *own = classOf(object);
    if (own == nullptr || !derivesFrom(own, cls)) return nullptr;
    // The offset is that of the class asked for, not of the object's own class: a base record lies
    // at the same place in every derived instance.
    return reinterpret_cast<uint8_t *>(object) + cls->dataOffset;
}

void *Host::methodAddress(HostObject instance, std::string_view declaration) const {
    // Searches from the object's own class upwards, so a derived class's method hides a base
    // method with the same declaration.
    for (HostClass *c = classOf(instance); c != nullptr; c = c->super) {
        auto it = c->methods.find(declaration);
        if (it != c->methods.end()) return it->second;
    }
    return nullptr;
}

uint32_t Host::callHandler(HostObject instance, const char *declaration, const ValueKind *given, size_t givenCount,
                           ValueKind resultKind, const uint32_t *words, size_t wordCount) {
    if (!isLive(instance)) fatal("a method call on an object that is not alive:", declaration);
    const std::string_view text(declaration);
    void *handler = methodAddress(instance, text);
    if (handler == nullptr) fatal("no method registered as", declaration);
    // Each declaration is parsed once. The result depends on the text alone, so it can outlive
    // reset().
    auto known = parsedDeclarations_.find(text);
    if (known == parsedDeclarations_.end()) {
        known = parsedDeclarations_.emplace(declaration, parseDeclaration(declaration)).first;
    }
    const Declaration &parsed = known->second;
    // The caller may pass ValueKind::None to ignore a result, but may not expect one from a method
    // declared without it. The words themselves are not compared with the kinds.
    bool agree = parsed.arguments.size() == givenCount &&
                 (parsed.result == resultKind ||
                  (resultKind == ValueKind::None && parsed.result != ValueKind::None));
    for (size_t i = 0; agree && i < givenCount; ++i) agree = kindsAgree(parsed.arguments[i], given[i]);
    if (!agree) fatal("arguments do not match the declaration", declaration);
    // A call made from inside another handler (a completion routine the
    // plug-in called) has locks of its own; the enclosing call's come back
    // when it returns. The hook before the call still sees the enclosing ones.
    // An outermost call keeps the list's storage from call to call.
    const bool nested = handlerDepth_ > 0;
    std::vector<HostObject> enclosingLocks;
    // Copied and not swapped, because the hook on the next line may still look at the enclosing
    // call's locks.
    if (nested) enclosingLocks = locksInCall_;
    if (beforeHandlerCall) beforeHandlerCall(instance);
    // Dropped after the hook, so that from here on the list holds only the locks this handler
    // takes.
    locksInCall_.clear();
    ++handlerDepth_;
    const uint32_t eax = callChecked(handler, words, wordCount, Convention::CallerCleans, declaration);
    --handlerDepth_;
    // Runs before the list is restored, so this hook still sees the handler's own locks. It gets
    // the raw register along with the declared result kind.
    if (afterHandlerCall) afterHandlerCall(instance, eax, parsed.result);
    if (nested) {
        // Gives the enclosing handler its own locks back; what the inner call collected goes away
        // with the local vector.
        locksInCall_.swap(enclosingLocks);
    } else {
        locksInCall_.clear();
    }
    return eax;
}

const PropertyDescription *Host::propertyNamed(HostObject instance, const std::string &name) const {
    // Starts at the object's own class, so a derived property is found before a base one of the
    // same name. Classes without a description, such as siblings, are passed over.
    for (HostClass *c = classOf(instance); c != nullptr; c = c->super) {
        if (c->description == nullptr) continue;
        for (int32_t i = 0; i < c->description->propertyCount; ++i) {
            const PropertyDescription &property = c->description->properties[i];
            if (name == property.name) return &property;
        }
    }
    fatal("no property named", name.c_str());
}

int32_t Host::getProperty(HostObject instance, const std::string &name) {
    const PropertyDescription *property = propertyNamed(instance, name);
    // A property without a getter ends in callChecked()'s fatal error for a nil address;
    // setProperty() treats a missing setter alike.
    return static_cast<int32_t>(callChecked(reinterpret_cast<const void *>(property->getter),
                                            {reinterpret_cast<uint32_t>(instance)},
                                            Convention::CallerCleans, "property getter"));
}

void Host::setProperty(HostObject instance, const std::string &name, int32_t value) {
    const PropertyDescription *property = propertyNamed(instance, name);
    callChecked(reinterpret_cast<const void *>(property->setter),
                {reinterpret_cast<uint32_t>(instance), static_cast<uint32_t>(value)},
                Convention::CallerCleans, "property setter");
}

void fatal(const char *what, const char *detail) {
    fprintf(stderr, "stand-in host: %s%s%s\n", what, detail ? " " : "", detail ? detail : "");
    // Flushed explicitly because abort() need not write out buffered output.
    fflush(stderr);
    abort();
}

uint32_t callChecked(const void *fn, const uint32_t *words, size_t count, Convention convention,
                     const char *what) {
    if (fn == nullptr) fatal("a call through a nil address:", what);
#if defined(_WIN32)
    // A Windows host guarantees only 4-byte stack alignment.
    const uint32_t misalign = 4;
#else
    const uint32_t misalign = 0;
#endif
    int32_t stackError = 0;
    // The words are passed as they are, one per 32-bit stack slot. The flag is 1 when the function
    // is expected to remove them itself, and stackError reports how far the stack pointer ended
    // from where it should be.
    const uint32_t eax = rt_callCheckingStack(fn, words, static_cast<uint32_t>(count),
                                              convention == Convention::CalleeCleans ? 1 : 0, misalign,
                                              &stackError);
    // A handler built to remove its own arguments but called as CallerCleans shows up here: with
    // three words the stack pointer is 12 bytes off.
    if (stackError != 0) {
        char detail[256];
        // snprintf cuts the text to the buffer, so a very long declaration in `what` shortens the
        // message but does not overrun it.
        snprintf(detail, sizeof detail, "%s left the stack pointer %d bytes off (wrong calling convention)",
                 what, static_cast<int>(stackError));
        fatal("calling convention check failed:", detail);
    }
    return eax;
}

}  // namespace standin
