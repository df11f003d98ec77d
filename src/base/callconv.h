// Calling conventions and the one target this plug-in has. The glue and the
// row kernels both name conventions with these, so they sit below both.
//
// Every record exchanged with the Xojo host and the sibling plug-ins holds
// 32-bit addresses at fixed offsets, so the plug-in exists for i686 only.
// Every function-pointer type in the project names its convention with one
// of the two macros below, so that a missing attribute shows in review:
//   RT_CDECL    caller removes the arguments: the resolver, host entry
//               points, table functions, method handlers, completion routines;
//   RT_STDCALL  callee removes its arguments: the row workers.
// Functions the host or the base calls also carry RT_REALIGNS_STACK.
#ifndef RAWTRANSFORM_BASE_CALLCONV_H
#define RAWTRANSFORM_BASE_CALLCONV_H

#if !defined(__i386__)
#error "RawTransform is an i686 plug-in: its records hold 32-bit addresses. Configure with a preset (linux-i686, linux-i686-asan, windows-i686)."
#endif

#define RT_CDECL __attribute__((cdecl))
#define RT_STDCALL __attribute__((stdcall))

// On every function the host or the filter base calls: REALPluginMain, the
// classes' constructors, property accessors and method handlers, the row
// workers. A Windows caller guarantees only 4-byte stack alignment, while the
// plug-in is built, as GCC builds by default, assuming 16 bytes; these
// functions realign their frame once on entry, so that nothing they call
// has to. The Linux i386 ABI guarantees 16 bytes to every call.
#if defined(_WIN32)
#define RT_REALIGNS_STACK __attribute__((force_align_arg_pointer))
#else
#define RT_REALIGNS_STACK
#endif

#endif
