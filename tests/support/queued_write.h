// A background writer's queued blocks written to a file and waited for, as a save's companion is.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "files/async_file.h"

namespace velmora::test {

inline void WriteQueuedBlocks(CAsyncFile& writer, const std::u16string& path) {
  writer.Path = path;
  writer.Busy = 1;
  ASSERT_EQ(writer.Start(), 0);
  writer.Join();
  ASSERT_EQ(writer.LastResult.load(), kAsyncWritten);
}

}  // namespace velmora::test
