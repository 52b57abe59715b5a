// The test executables' precompiled header (cmake/pch.cmake): the standard headers and
// GoogleTest, which every test file includes and which takes a test file about a second and a
// half to read.
#pragma GCC system_header
#include <gtest/gtest.h>
#include "pch_std.h"
