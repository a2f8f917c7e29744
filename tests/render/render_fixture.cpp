// State every test of the render program starts from, whatever ran before it: the default
// switches (a test that registers the back end reads them, and one that set ZUZAZE_D3D11_GPUVS
// would otherwise turn the vertex-program path off for the tests after it).
#include "tests/support/switches.h"

namespace {
const bool g_switches_cleared = switches_cleared_before_each_test();
}  // namespace
