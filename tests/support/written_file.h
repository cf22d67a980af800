// Helpers for tests that write AVI files: a fixture that checks nothing
// leaks, and a reader of the finished file's bytes (chunks by offset, idx1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zebavi40.h>

#include "support/system.h"
#include "support/temp_dir.h"

namespace zebavi::test {

// Every test begins and ends with the same memory blocks, descriptors and
// chunk-service handles.
class WrittenFileTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A new file with a 56-byte main header; AVIF_ISINTERLEAVED when asked.
    AVIFILEREC* Create(bool interleaved = false, const std::string* path = nullptr);
    // One stream with a 56-byte header and a format of formatSize bytes;
    // returns the stream number.
    std::uint16_t AddStream(AVIFILEREC* file, const char* type, std::uint32_t formatSize);

    TempDir dir_;
    std::string path_ = dir_.File("movie.avi");

  private:
    std::size_t blocks_ = 0;
    int descriptors_ = 0;
};

struct IndexRow {
    std::string id;
    std::uint32_t flags;
    std::uint32_t offset; // as stored: relative to the movi type
    std::uint32_t length;
};

// The entries of the idx1 chunk that follows the movi list whose header
// lies at moviHeader; empty when there is none.
std::vector<IndexRow> Idx1Rows(const Bytes& file, std::uint32_t moviHeader = 2036);

// Runs a shell command, returns its standard output; *status gets the exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);

} // namespace zebavi::test
