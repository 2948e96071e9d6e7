#pragma once

// Both rings of the pipeline (input and part bytes): 6 buffers of 64 kB.
const int PIPELINE_RING_BUFFERS = 6;
const int PIPELINE_RING_BUFFER_SIZE = 65536;
