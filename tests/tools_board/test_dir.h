// A temporary folder removed when the test ends, also when it fails.
#pragma once

#include "tests/support/board_dir.h"

using TestDir = test_support::BoardDir;
