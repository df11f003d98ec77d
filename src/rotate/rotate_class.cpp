#include "rotate/rotate_class.h"

namespace {

ClassDescription gRotateEffectClass = {
    kDescriptionVersion, "RotateEffectRaw", "VURuvarArudevEzu", 1, 0, nullptr, nullptr,
    nullptr, 0, nullptr, 0, {nullptr, 0}, {nullptr, 0}, "", {nullptr, 0},
    nullptr, 0, 0, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, nullptr, 0};

}  // namespace

ClassDescription *rotateEffectClass() { return &gRotateEffectClass; }
