// The device loads that do most of a run's arithmetic are built twice, for
// the baseline processor and for one with 256-bit vectors (AVX2), and the
// program takes the one the processor it runs on can execute; `flatten`
// inlines what they call, so their helpers are built for the same
// processor.
#pragma once

// clang neither flattens a multiversioned function nor emits the helpers
// such a function's clones call, so a clang build has the plain function.
#if defined(__clang__)
#define KV_MULTIVERSIONED_LOAD
#else
#define KV_MULTIVERSIONED_LOAD __attribute__((flatten, target_clones("avx2", "default")))
#endif
