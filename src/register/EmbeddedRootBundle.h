#pragma once

#include <string_view>

// The PEM roots the Windows programs trust before the Windows store: Mozilla's
// bundle for the shipped programs, the test CA for the smoke test's own build.
// Each program links the generated source of its bundle (src/CMakeLists.txt);
// on Linux nothing defines it and nothing asks for it.
std::string_view embeddedRootBundle();
