#pragma once

#include "support/zt_test_bytes.h"
