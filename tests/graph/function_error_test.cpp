/*
 * Runs the error box against the message boxes the test platform records: a code that has a
 * message must raise exactly one box carrying that message.
 */
#include "windows/graph/function_error.h"

#include <gtest/gtest.h>

#include "graph/function.h"
#include "platform/pm.h"
#include "platform/testing/testing.h"
#include "tests/gui_test.h"

namespace {

using ShowFunctionErrorTest = WindowTest;

TEST_F(ShowFunctionErrorTest, OneDesktopBoxPerFailingCode) {
  for (std::uint16_t code : {2, 3, 4, 6, 7, 8, 9, 10, 11}) {
    TestClearMessageBoxes();
    ShowFunctionError(code);
    const auto boxes = TestMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << code;
    EXPECT_EQ(boxes[0].text, FunctionErrorText(code)) << code;
    EXPECT_EQ(boxes[0].caption, "Function Error");
    EXPECT_EQ(boxes[0].style, 0x27u);  // Enter button, exclamation icon
    EXPECT_EQ(boxes[0].id, 0u);
    EXPECT_EQ(boxes[0].owner, HWND_DESKTOP);
    EXPECT_EQ(boxes[0].answer, MBID_ENTER);
  }
  // Codes with no message raise nothing. The record was last cleared before code 11, so the one
  // box still counted is that code's.
  for (std::uint16_t code : {1, 5, 12}) ShowFunctionError(code);
  EXPECT_EQ(TestMessageBoxes().size(), 1u);
}

}  // namespace
