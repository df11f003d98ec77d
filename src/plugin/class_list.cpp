// The product's classes, in registration order: FlipEffectRaw first.
//
// This is the one file of plugin/ that knows the effects. The floors below
// it (plugin/, bitmap/, filterbase/) include no effect and no kernel, so the
// same glue builds other libraries (the test probe) with their own list.
#include "plugin/class_list.h"

#include "flip/flip_class.h"
#include "rotate/rotate_class.h"

// Filled on each call rather than by a guarded local static, whose guard
// would bring the thread library into the DLL; REALPluginMain asks for the
// list once, on the host's thread.
ClassList pluginClassList() {
    static ClassDescription *classes[2];
    classes[0] = flipEffectClass();
    classes[1] = rotateEffectClass();
    return ClassList{classes, 2};
}
