/*
 * Copies the source's pixel address and pitch, not its pixels, so that storage must outlast the
 * job.
 */
#include "filterbase/job_header.h"

void fillJobHeaderFromSource(RowJobHeader *header, const FilterBaseRecord &base, const RawBitmapRecord &source) {
    header->cancelRequested = 0;
    header->settingA = base.settingA;
    header->settingB = base.settingB;
    header->srcPixels = source.pixels;
    header->srcRowBytes = source.rowBytes;
}
