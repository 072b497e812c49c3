#pragma once

namespace tavo::test {

// Exit code of a test program whose tests all skipped themselves (ctest's SKIP_RETURN_CODE).
inline constexpr int kAllTestsSkipped = 77;

} // namespace tavo::test
