#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Take the locale from the environment, as a desktop application does, so that a suite run
  // under a decimal-comma locale shows any conversion that depends on it.
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
