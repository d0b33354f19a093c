# Finds libxlsxwriter and gives the imported target XlsxWriter::XlsxWriter.
#
# A plain header and library search, so a cross build finds the Windows copy
# under CMAKE_FIND_ROOT_PATH (include/xlsxwriter.h, lib/libxlsxwriter.a) as the
# native build finds Debian's. A static library does not say what it needs:
# zlib is linked as its dependency either way (the shared one has it already).
find_path(XlsxWriter_INCLUDE_DIR NAMES xlsxwriter.h)
find_library(XlsxWriter_LIBRARY NAMES xlsxwriter libxlsxwriter)
find_package(ZLIB)

if(XlsxWriter_INCLUDE_DIR AND EXISTS "${XlsxWriter_INCLUDE_DIR}/xlsxwriter.h")
    file(STRINGS "${XlsxWriter_INCLUDE_DIR}/xlsxwriter.h" _xlsxwriter_version_line
         REGEX "^#define LXW_VERSION \"[^\"]+\"")
    string(REGEX REPLACE "^#define LXW_VERSION \"([^\"]+)\".*" "\\1" XlsxWriter_VERSION "${_xlsxwriter_version_line}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(XlsxWriter
    REQUIRED_VARS XlsxWriter_LIBRARY XlsxWriter_INCLUDE_DIR ZLIB_FOUND
    VERSION_VAR XlsxWriter_VERSION)

if(XlsxWriter_FOUND AND NOT TARGET XlsxWriter::XlsxWriter)
    add_library(XlsxWriter::XlsxWriter UNKNOWN IMPORTED)
    set_target_properties(XlsxWriter::XlsxWriter PROPERTIES
        IMPORTED_LOCATION "${XlsxWriter_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${XlsxWriter_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
mark_as_advanced(XlsxWriter_INCLUDE_DIR XlsxWriter_LIBRARY)
