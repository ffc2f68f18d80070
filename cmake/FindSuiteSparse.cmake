# Finds SuiteSparse's AMD and LDL as Debian installs them: headers in the "suitesparse"
# subfolder of the include directory and no CMake config of their own.
# Defines SuiteSparse::LDL (with AMD and suitesparseconfig) and SuiteSparse_FOUND.
find_path(SuiteSparse_INCLUDE_DIR ldl.h PATH_SUFFIXES suitesparse)
find_library(SuiteSparse_LDL_LIBRARY ldl)
find_library(SuiteSparse_AMD_LIBRARY amd)
find_library(SuiteSparse_CONFIG_LIBRARY suitesparseconfig)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SuiteSparse
  REQUIRED_VARS SuiteSparse_INCLUDE_DIR SuiteSparse_LDL_LIBRARY SuiteSparse_AMD_LIBRARY
                SuiteSparse_CONFIG_LIBRARY)

if(SuiteSparse_FOUND AND NOT TARGET SuiteSparse::LDL)
  add_library(SuiteSparse::LDL INTERFACE IMPORTED)
  set_target_properties(SuiteSparse::LDL PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${SuiteSparse_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES
      "${SuiteSparse_LDL_LIBRARY};${SuiteSparse_AMD_LIBRARY};${SuiteSparse_CONFIG_LIBRARY}")
endif()
mark_as_advanced(SuiteSparse_INCLUDE_DIR SuiteSparse_LDL_LIBRARY SuiteSparse_AMD_LIBRARY
                 SuiteSparse_CONFIG_LIBRARY)
