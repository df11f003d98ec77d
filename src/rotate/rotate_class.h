// The RotateEffectRaw class as it is registered with the host.
#ifndef RAWTRANSFORM_ROTATE_ROTATE_CLASS_H
#define RAWTRANSFORM_ROTATE_ROTATE_CLASS_H

#include "plugin/host_records.h"

ClassDescription *rotateEffectClass();

#endif
