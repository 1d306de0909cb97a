#pragma once
// The GMRES vector work and the leaf blocks call BLAS on vectors of one
// iteration or on small blocks inside threaded loops; a BLAS that starts
// threads of its own there only costs time. Debian's reference BLAS (the
// default libblas.so.3) never does; the OpenBLAS and BLIS alternatives do,
// unless told otherwise at run time.
namespace orm {

// Sets the thread count of an OpenBLAS or BLIS library, when one is the
// libblas.so.3 the program was loaded with, to 1. Does nothing for the
// reference BLAS.
void keep_blas_single_threaded();

}  // namespace orm
