// The plain kernels: byte by byte, with the arithmetic the effects
// prescribe. They fill every slot of the table first and stay the oracle
// every faster variant is tested against.
#ifndef RAWTRANSFORM_KERNELS_PLAIN_KERNELS_H
#define RAWTRANSFORM_KERNELS_PLAIN_KERNELS_H

#include "kernels/kernels.h"

void RT_CDECL mirrorRows_Plain(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                               int32_t width, int32_t pixelBytes, StoreMode store);
void RT_CDECL exchangeRows_Plain(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                 int32_t bytes, StoreMode store);
void RT_CDECL quarterTurn_Plain(const SourcePlane &src, const DestinationRows &dst, bool clockwise);
void RT_CDECL nearest8_Plain(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                             const void *background, int32_t samples);
void RT_CDECL nearest16_Plain(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                              const void *background, int32_t samples);
void RT_CDECL colorWeight8_Plain(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                                 const void *background, int32_t samples);
void RT_CDECL colorWeight16_Plain(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                                  const void *background, int32_t samples);

#endif
