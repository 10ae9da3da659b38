#pragma once

// What the network's sources share: whether its AVX kernels are built (KV_FDN_WIDE), beside the
// two-lane code that is the reference they match bit for bit.
#include "devices/reverb/Lanes.h"

#if KV_REVERB_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define KV_FDN_WIDE 1
 #include <immintrin.h>
#else
 #define KV_FDN_WIDE 0
#endif
