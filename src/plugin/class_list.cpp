// The product's classes, in registration order: FlipEffectRaw first.
#include "plugin/class_list.h"

#include "flip/flip_class.h"
#include "rotate/rotate_class.h"

ClassList pluginClassList() {
    static ClassDescription *const classes[] = {flipEffectClass(), rotateEffectClass()};
    return ClassList{classes, 2};
}
