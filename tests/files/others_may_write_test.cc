#include "files/others_may_write.h"

#include <gtest/gtest.h>

namespace yg {
namespace {

TEST(OthersMayWrite, AnyoneOrAGroupOtherThanRoots) {
  struct Case {
    const char* what;
    mode_t mode;
    gid_t group;
    bool othersMayWrite;
  } cases[] = {
      {"a folder only its owner may write", S_IFDIR | 0755, 100, false},
      {"a folder its group may write, the group root's", S_IFDIR | 0775, 0, false},
      {"a folder its group may write, another group", S_IFDIR | 0775, 100, true},
      {"a folder anyone may write", S_IFDIR | 0757, 0, true},
      {"a sticky folder anyone may write", S_IFDIR | 01777, 0, true},
      {"a file its group may write, another group", S_IFREG | 0620, 100, true},
      {"a file anyone may write", S_IFREG | 0602, 0, true},
      {"a set-user-id file only its owner may write", S_IFREG | 04755, 100, false},
  };
  for (const Case& c : cases) {
    struct stat st {};
    st.st_mode = c.mode;
    st.st_gid = c.group;
    EXPECT_EQ(OthersMayWrite(st), c.othersMayWrite) << c.what;
  }
}

}  // namespace
}  // namespace yg
