// Where a class's own record lies inside an instance: the instance's address
// plus the data offset the host wrote into the class description at
// registration.
#ifndef RAWTRANSFORM_PLUGIN_INSTANCE_RECORD_H
#define RAWTRANSFORM_PLUGIN_INSTANCE_RECORD_H

#include <stdint.h>

#include "plugin/host_records.h"

inline void *instanceRecordOf(HostObject instance, const ClassDescription &description) {
    return reinterpret_cast<uint8_t *>(instance) + description.dataOffset;
}

template <typename Record>
inline Record *instanceRecordOf(HostObject instance, const ClassDescription &description) {
    return static_cast<Record *>(instanceRecordOf(instance, description));
}

#endif
