// Opening a project as every program does: a regular file gives a descriptor that blocks as usual;
// a FIFO, a folder or a missing file gives none, and the open never waits.
#include "shared/project_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/board_dir.h"

namespace {

TEST(ProjectOpen, OnlyARegularFileOpensAndItsDescriptorBlocks) {
  const test_support::BoardDir folder("project_open");
  ASSERT_TRUE(folder.ok());
  const std::string& dir = folder.path();
  std::ofstream(dir + "/HMI0.hmi") << "project";
  const int fd = project_open::open_project_file((dir + "/HMI0.hmi").c_str());
  ASSERT_GE(fd, 0);
  const int flags = ::fcntl(fd, F_GETFL);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  char b[8] = {};
  EXPECT_EQ(::read(fd, b, sizeof b), 7);
  ::close(fd);

  // Nobody writes to the FIFO: a blocking open would wait here for ever.
  ASSERT_EQ(::mkfifo((dir + "/fifo.hmi").c_str(), 0600), 0);
  std::filesystem::create_directories(dir + "/folder.hmi");
  for (const char* name : {"/fifo.hmi", "/folder.hmi", "/missing.hmi"})
    EXPECT_EQ(project_open::open_project_file((dir + name).c_str()), -1) << name;
  EXPECT_EQ(project_open::open_project_file(nullptr), -1);
}

}  // namespace
