// Calling conventions and the one target this plug-in has.
//
// Every record exchanged with the Xojo host and the sibling plug-ins holds
// 32-bit addresses at fixed offsets, so the plug-in exists for i686 only.
// Every function-pointer type in the project names its convention with one
// of the two macros below, so that a missing attribute shows in review:
//   RT_CDECL    caller removes the arguments: the resolver, host entry
//               points, table functions, method handlers, completion routines;
//   RT_STDCALL  callee removes its arguments: the row workers.
#ifndef RAWTRANSFORM_PLUGIN_CALLCONV_H
#define RAWTRANSFORM_PLUGIN_CALLCONV_H

#if !defined(__i386__)
#error "RawTransform is an i686 plug-in: its records hold 32-bit addresses. Configure with a preset (linux-i686, linux-i686-asan, windows-i686)."
#endif

#define RT_CDECL __attribute__((cdecl))
#define RT_STDCALL __attribute__((stdcall))

#endif
