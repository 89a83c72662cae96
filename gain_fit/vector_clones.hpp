// Marks a routine to be built for the plain instruction set and, where the
// processor has them, for wider vector registers, the build chosen when the
// program starts. Only for loops whose every value goes through the same
// operations in the same order at any width (no sums reassociated, no
// multiply-add contracted), so the width changes no result bit.
#pragma once

// MORVELIN_NO_VECTOR_CLONES builds one version for the target of the
// compiler flags alone (to check each width on one machine).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(MORVELIN_NO_VECTOR_CLONES)
#define MORVELIN_VECTOR_CLONES __attribute__((target_clones("default", "avx2", "avx512f")))
#else
#define MORVELIN_VECTOR_CLONES
#endif
