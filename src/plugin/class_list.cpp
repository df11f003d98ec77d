// The product's classes, in registration order: FlipEffectRaw first.
//
// This is the one file of plugin/ that knows the effects. The floors below
// it (plugin/, bitmap/, filterbase/) include no effect and no kernel, so the
// same glue builds other libraries (the test probe) with their own list.
#include "plugin/class_list.h"

#include "flip/flip_class.h"
#include "rotate/rotate_class.h"

ClassList pluginClassList() {
    static ClassDescription *const classes[] = {flipEffectClass(), rotateEffectClass()};
    return ClassList{classes, 2};
}
