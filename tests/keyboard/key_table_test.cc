/*
 * Looks each table row up by its own form, then checks that an unlisted form gives null.
 */
#include "keyboard/key_table.h"

#include <gtest/gtest.h>

#include <string>

namespace yg {
namespace {

TEST(KeyTableTest, EveryRowIsFoundUnderItsForm) {
  for (const SequenceRow& row : SequenceTable()) {
    EXPECT_EQ(FindSequence(row.form), &row) << testing::PrintToString(std::string(row.form));
  }
  EXPECT_EQ(FindSequence("[99~"), nullptr);
}

}  // namespace
}  // namespace yg
