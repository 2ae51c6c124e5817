// Typed blocks pass a value to a message's receiver, who frees them; a hand-over that fails
// frees them at the sender.

#include "shell/blocks.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/dos.h"
#include "platform/pm.h"
#include "shell/record.h"
#include "shell/shell.h"

namespace {

// Taken from the private range above WM_USER, so the default procedure gives it no meaning of its
// own.
constexpr ULONG UM_TEXT = WM_USER + 0x40;

struct Received {
  std::string text;
};

// The record made at WM_CREATE holds the last text received and lives until WM_DESTROY, so the
// test can read it from outside through the window handle.
MRESULT ReceiverProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      WindowRecord<Received>::Create(hwnd);
      return 0;
    case UM_TEXT:
      // TakeBlock gives an optional, so a parameter without a block leaves the stored text alone.
      // The 1 returned below is what Send hands back, which sets a delivered message apart from
      // the 0 of a failed one.
      if (std::optional<std::string> text = TakeBlock<std::string>(mp1))
        WindowRecord<Received>::Get(hwnd)->text = *text;
      return 1;
    case WM_DESTROY:
      WindowRecord<Received>::Free(hwnd);
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Looks only at the selector and never reads through the pointer, so it may be asked about a block
// that is already freed; a freed selector has size 0.
bool Live(const void* block) {
  return DosSizeSeg(SELECTOROF(block)) != 0;
}

TEST(TypedBlocks, PassToTheReceiverOrAreFreedWhenTheHandOverFails) {
  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  WinRegisterClass(hab, "blocks_test", ReceiverProc, 0, kRecordWords);
  const HWND frame = CreateFrameWithClient(HWND_DESKTOP, 0, kFlagsAbout, 0, "blocks_test", nullptr);
  const HWND client = WinWindowFromID(frame, FID_CLIENT);
  const std::string longText(300, 'x');  // on the heap, not inside the string

  Block<std::string> sent(longText);
  const std::string* inBlock = sent.get();
  ASSERT_NE(inBlock, nullptr);
  EXPECT_EQ(sent.Send(client, UM_TEXT), 1u);
  EXPECT_FALSE(sent);
  EXPECT_FALSE(Live(inBlock)) << "the receiver frees it";
  EXPECT_EQ(WindowRecord<Received>::Get(client)->text, longText);

  Block<std::string> posted("posted");
  inBlock = posted.get();
  EXPECT_TRUE(posted.Post(client, UM_TEXT));
  EXPECT_TRUE(Live(inBlock)) << "the receiver's until it is delivered";
  // A posted message waits in the queue, and the block with it, until this loop dispatches it to
  // ReceiverProc.
  QMSG qmsg{};
  while (WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &qmsg);
  EXPECT_FALSE(Live(inBlock));
  EXPECT_EQ(WindowRecord<Received>::Get(client)->text, "posted");

  WinDestroyWindow(frame);
  EXPECT_EQ(WindowRecord<Received>::Get(client), nullptr);
  const void* unsent = nullptr;
  {
    // The client handle is stale by now, so both hand-overs fail and ownership stays here until
    // the closing brace.
    Block<std::string> toNobody(longText);
    unsent = toNobody.get();
    EXPECT_EQ(toNobody.Send(client, UM_TEXT), 0u);
    EXPECT_FALSE(toNobody.Post(client, UM_TEXT));
    EXPECT_TRUE(Live(unsent)) << "still the sender's";
  }
  EXPECT_FALSE(Live(unsent)) << "freed with the sender's Block";
  EXPECT_EQ(TakeBlock<double>(0), std::nullopt);

  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

}  // namespace
