/*
 * Runs the GoogleTest suite once the environment's locale and the application are set up.
 */
#include <clocale>

#include <gtest/gtest.h>

#include "platform/pm.h"
#include "platform/testing.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  TestCreateApplication(argc, argv);
  return RUN_ALL_TESTS();
}
