// The plug-in's class descriptions in registration order. The product's list
// is class_list.cpp; a library built from the same glue may supply its own.
#ifndef RAWTRANSFORM_PLUGIN_CLASS_LIST_H
#define RAWTRANSFORM_PLUGIN_CLASS_LIST_H

#include <stdint.h>

#include "plugin/host_records.h"

struct ClassList {
    ClassDescription *const *descriptions;
    int32_t count;
};

ClassList pluginClassList();

#endif
