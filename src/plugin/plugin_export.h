// REALPluginMain is the library's only exported symbol: everything else is
// hidden (ELF visibility) or left out of the export table (the .def file).
#ifndef RAWTRANSFORM_PLUGIN_PLUGIN_EXPORT_H
#define RAWTRANSFORM_PLUGIN_PLUGIN_EXPORT_H

#include "plugin/host_records.h"

#if defined(_WIN32)
#define RT_PLUGIN_EXPORT
#else
#define RT_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" RT_PLUGIN_EXPORT void RT_CDECL RT_REALIGNS_STACK REALPluginMain(HostResolver resolver);

#endif
