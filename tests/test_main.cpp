#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    // The results are out. A process exiting under Wine on a busy machine can wait on its
    // threads and its display connection for a long time; nothing is left to clean up here.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
