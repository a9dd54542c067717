#include "simulators/qzsimctl/qzsimctl.h"
#include <gtest/gtest.h>
TEST(X, Y) {}
