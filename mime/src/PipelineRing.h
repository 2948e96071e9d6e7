#pragma once

// Both rings of the pipeline (input and part bytes): 8 buffers of 256 kB.
// Only the pages a package writes are resident, and they are given back
// between packages.
const int PIPELINE_RING_BUFFERS = 8;
const int PIPELINE_RING_BUFFER_SIZE = 256 * 1024;
