# Finds SuiteSparse as Debian installs it: headers in the "suitesparse" subfolder of the
# include directory and no CMake config of their own.
# Defines SuiteSparse::LDL (with AMD and suitesparseconfig), SuiteSparse::CHOLMOD (with its
# orderings and OpenBLAS, else the reference BLAS and LAPACK) and SuiteSparse_FOUND.
find_path(SuiteSparse_INCLUDE_DIR ldl.h PATH_SUFFIXES suitesparse)
find_library(SuiteSparse_LDL_LIBRARY ldl)
find_library(SuiteSparse_AMD_LIBRARY amd)
find_library(SuiteSparse_CONFIG_LIBRARY suitesparseconfig)
find_library(SuiteSparse_CHOLMOD_LIBRARY cholmod)
find_library(SuiteSparse_COLAMD_LIBRARY colamd)
find_library(SuiteSparse_CAMD_LIBRARY camd)
find_library(SuiteSparse_CCOLAMD_LIBRARY ccolamd)
# The supernodal factorisation spends its time in the dense BLAS and LAPACK kernels. OpenBLAS
# (which carries LAPACK) is linked directly, so that it serves the library whatever BLAS the
# system alternative names; without it the reference BLAS and LAPACK.
find_library(SuiteSparse_OPENBLAS_LIBRARY openblas)
if(SuiteSparse_OPENBLAS_LIBRARY)
  set(SuiteSparse_BLAS_LIBRARY "${SuiteSparse_OPENBLAS_LIBRARY}")
  set(SuiteSparse_LAPACK_LIBRARY "${SuiteSparse_OPENBLAS_LIBRARY}")
else()
  find_library(SuiteSparse_BLAS_LIBRARY blas)
  find_library(SuiteSparse_LAPACK_LIBRARY lapack)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SuiteSparse
  REQUIRED_VARS SuiteSparse_INCLUDE_DIR SuiteSparse_LDL_LIBRARY SuiteSparse_AMD_LIBRARY
                SuiteSparse_CONFIG_LIBRARY SuiteSparse_CHOLMOD_LIBRARY SuiteSparse_COLAMD_LIBRARY
                SuiteSparse_CAMD_LIBRARY SuiteSparse_CCOLAMD_LIBRARY SuiteSparse_BLAS_LIBRARY
                SuiteSparse_LAPACK_LIBRARY)

if(SuiteSparse_FOUND AND NOT TARGET SuiteSparse::LDL)
  add_library(SuiteSparse::LDL INTERFACE IMPORTED)
  set_target_properties(SuiteSparse::LDL PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${SuiteSparse_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES
      "${SuiteSparse_LDL_LIBRARY};${SuiteSparse_AMD_LIBRARY};${SuiteSparse_CONFIG_LIBRARY}")
endif()
if(SuiteSparse_FOUND AND NOT TARGET SuiteSparse::CHOLMOD)
  add_library(SuiteSparse::CHOLMOD INTERFACE IMPORTED)
  set_target_properties(SuiteSparse::CHOLMOD PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${SuiteSparse_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES
      "${SuiteSparse_CHOLMOD_LIBRARY};${SuiteSparse_AMD_LIBRARY};${SuiteSparse_COLAMD_LIBRARY};${SuiteSparse_CAMD_LIBRARY};${SuiteSparse_CCOLAMD_LIBRARY};${SuiteSparse_CONFIG_LIBRARY};${SuiteSparse_BLAS_LIBRARY};${SuiteSparse_LAPACK_LIBRARY}")
endif()
mark_as_advanced(SuiteSparse_OPENBLAS_LIBRARY SuiteSparse_INCLUDE_DIR SuiteSparse_LDL_LIBRARY SuiteSparse_AMD_LIBRARY
                 SuiteSparse_CONFIG_LIBRARY SuiteSparse_CHOLMOD_LIBRARY SuiteSparse_COLAMD_LIBRARY
                 SuiteSparse_CAMD_LIBRARY SuiteSparse_CCOLAMD_LIBRARY SuiteSparse_BLAS_LIBRARY
                 SuiteSparse_LAPACK_LIBRARY)
