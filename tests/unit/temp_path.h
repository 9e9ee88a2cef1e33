#pragma once

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

// A file name in the temporary folder that belongs to this test process alone. ctest runs every
// case as a process of its own, many side by side, and the sanitizer build runs the same cases
// at the same time, so a fixed name would be written by one case while another reads it.
inline std::string PrivateTempPath(const std::string& name) {
    return ::testing::TempDir() + "torva-" + std::to_string(getpid()) + "-" + name;
}
