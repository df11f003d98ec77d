#include "flip/flip_class.h"

namespace {

ClassDescription gFlipEffectClass = {
    kDescriptionVersion, "FlipEffectRaw", "VURuvarArudevEzu", 1, 0, nullptr, nullptr,
    nullptr, 0, nullptr, 0, {nullptr, 0}, {nullptr, 0}, "IRawBitmapProcessor", {nullptr, 0},
    nullptr, 0, 0, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, nullptr, 0};

}  // namespace

ClassDescription *flipEffectClass() { return &gFlipEffectClass; }
