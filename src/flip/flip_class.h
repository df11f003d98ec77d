// The FlipEffectRaw class as it is registered with the host.
#ifndef RAWTRANSFORM_FLIP_FLIP_CLASS_H
#define RAWTRANSFORM_FLIP_FLIP_CLASS_H

#include "plugin/host_records.h"

ClassDescription *flipEffectClass();

#endif
