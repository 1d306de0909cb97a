#pragma once
// The innermost kernels of the expansions and the near field are compiled
// twice, for AVX2 and for the baseline x86-64, and the loader picks the
// version the processor runs; other compilers and targets get one version.
// Both versions perform the same IEEE operations in the same order (no
// fused multiply-adds: -ffp-contract=off, and AVX2 does not enable FMA), so
// results are bit-identical whichever runs.
//
// The translation kernels, written for vectors of eight doubles, also get an
// AVX-512F version (ORM_WIDE_VECTOR_CLONES), again with the same operations
// on every lane and so the same bits (AVX-512F as named here does not enable
// FMA either; a clone for a whole architecture level such as x86-64-v4
// would, and the compiler then fuses complex products).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ORM_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define ORM_WIDE_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define ORM_VECTOR_CLONES
#define ORM_WIDE_VECTOR_CLONES
#endif
