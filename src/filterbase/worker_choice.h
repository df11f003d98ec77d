// Which variant of a worker the preparations choose: the fast workers, or
// the plain reference workers they are tested against.
//
// The plug-in reads no configuration: the choice is fixed at build time
// (RAWTRANSFORM_REFERENCE_WORKERS) or set by a test or benchmark that links
// the plug-in's code. Host's thread only.
#ifndef RAWTRANSFORM_FILTERBASE_WORKER_CHOICE_H
#define RAWTRANSFORM_FILTERBASE_WORKER_CHOICE_H

bool referenceWorkersForced();
void forceReferenceWorkers(bool forced);

// What the processor offers beyond SSE2, asked once.
bool processorHasSsse3();
bool processorHasAvx2();

#endif
