// The two databases hold one logical schema.
#include <gtest/gtest.h>
