// The test programs' main. As GoogleTest's own, with one addition: when the environment names
// a status for it (VY_TEST_SKIPPED_STATUS, set by the CTest registration) and every test that
// ran was skipped, that status is returned, so that CTest reports the run as skipped rather
// than passed (a test that needs an optional tool skips with its reason when the tool is missing).
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    const char* skippedStatus = std::getenv("VY_TEST_SKIPPED_STATUS");
    if (result == 0 && skippedStatus && *skippedStatus && unit.test_to_run_count() > 0 &&
        unit.skipped_test_count() == unit.test_to_run_count())
        return std::atoi(skippedStatus);
    return result;
}
