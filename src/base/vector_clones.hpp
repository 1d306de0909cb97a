#pragma once
// The innermost kernels of the expansions and the near field are compiled
// twice, for AVX2 and for the baseline x86-64, and the loader picks the
// version the processor runs; other compilers and targets get one version.
// Both versions perform the same IEEE operations in the same order (no
// fused multiply-adds: -ffp-contract=off, and AVX2 does not enable FMA), so
// results are bit-identical whichever runs.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ORM_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORM_VECTOR_CLONES
#endif
