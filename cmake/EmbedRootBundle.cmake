# Writes a C++ source defining embeddedRootBundle() (src/register/EmbeddedRootBundle.h)
# over the bytes of a PEM file, as an array: MSVC refuses string literals past
# 64 KiB, and a root bundle is larger.
#
#   cmake -DINPUT=<roots.pem> -DOUTPUT=<source.cpp> -P EmbedRootBundle.cmake
file(READ "${INPUT}" pem)
if(NOT pem MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "${INPUT} holds no PEM certificate")
endif()
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Eight bytes a line; CMake's regular expressions count no repetitions.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],))" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
"// Generated from ${INPUT} by cmake/EmbedRootBundle.cmake.
#include \"register/EmbeddedRootBundle.h\"

namespace {
constexpr unsigned char kRoots[] = {
    ${bytes}
};
}  // namespace

std::string_view embeddedRootBundle() { return {reinterpret_cast<const char*>(kRoots), sizeof kRoots}; }
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
