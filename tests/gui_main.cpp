#include <clocale>

#include <gtest/gtest.h>

#include "platform/testing/testing.h"

// The main of every window test program: the locale from the environment, as a desktop
// application takes it, and one application object for the whole run, offscreen.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  TestCreateApplication(argc, argv);
  return RUN_ALL_TESTS();
}
