// Filling the shared part of every job record from its source, once for
// both effects. Pure: no host call.
#ifndef RAWTRANSFORM_FILTERBASE_JOB_HEADER_H
#define RAWTRANSFORM_FILTERBASE_JOB_HEADER_H

#include "bitmap/raw_bitmap_record.h"
#include "filterbase/filter_base_records.h"

// The header fields that come from the filter and the source alone: the
// base's two settings, no cancel, and the source's first row and pitch.
// The region, the row count and the destination are the effect's to fill.
void fillJobHeaderFromSource(RowJobHeader *header, const FilterBaseRecord &base, const RawBitmapRecord &source);

#endif
