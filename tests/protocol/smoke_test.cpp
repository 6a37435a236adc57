/*
 * Passes as soon as flap.h compiles and the test program links and runs.
 */
#include <gtest/gtest.h>

#include "protocol/flap.h"

TEST(Smoke, Builds) {}
