// Arbitrary key sequences into the calculator engine. Each byte picks a key of the keypad; a few
// byte values stand for raw ids or for a register value sent back by the memory window. Checks the
// entry's bounds, the state's consistency and that no text shown or logged is an infinity or NaN.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "calc/engine.h"

namespace {

constexpr std::uint16_t kKeys[] = {
    CMD_DEC,     CMD_HEX,        CMD_HEX_A,     CMD_HEX_B,   CMD_HEX_C,    CMD_HEX_D,
    CMD_HEX_E,   CMD_HEX_F,      CMD_AND,       CMD_OR,      CMD_XOR,      CMD_NOT,
    CMD_SHR,     CMD_SHL,        CMD_COS,       CMD_SIN,     CMD_TAN,      CMD_LOG,
    CMD_LN,      CMD_PI,         CMD_SQRT,      CMD_SQUARE,  CMD_POWER,    CMD_MEM_IN,
    CMD_MEM_OUT, CMD_BACKSPACE,  CMD_DIGIT_0,   CMD_DIGIT_1, CMD_DIGIT_2,  CMD_DIGIT_3,
    CMD_DIGIT_4, CMD_DIGIT_5,    CMD_DIGIT_6,   CMD_DIGIT_7, CMD_DIGIT_8,  CMD_DIGIT_9,
    CMD_POINT,   CMD_SIGN,       CMD_MULTIPLY,  CMD_DIVIDE,  CMD_SUBTRACT, CMD_ADD,
    CMD_CLEAR,   CMD_TAPE_CLEAR, CMD_MEM_CLEAR, CMD_PROG,    CMD_EQUALS,   CMD_ASCII,
    CMD_ABOUT,   CMD_HELP,       CMD_GRAPH,
};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// A tape line is the entry behind an operator sign of up to six bytes ("<XOR> ").
void CheckText(std::string_view t, std::size_t limit = CALC_ENTRY_MAX) {
  if (t.size() > limit) std::abort();
  if (t.find("Inf") != std::string_view::npos || t.find("NaN") != std::string_view::npos) {
    std::abort();
  }
}

class Checker : public CalcOutput {
 public:
  explicit Checker(CalcState& s) : s_(s) {}
  void ShowText(std::string_view t) override { CheckText(t); }
  void PostText(std::string_view t) override { CheckText(t); }
  void ClearDisplay(std::string_view t) override { CheckText(t); }
  void TapeAppend(std::string_view line) override { CheckText(line, CALC_ENTRY_MAX + 6); }
  void TapeClear() override {}
  void MemStore(double) override {}
  void MemRecall() override {}
  void MemClear() override {}
  void CompletePending() override {
    // Completing never nests further: "=" itself completes nothing.
    if (++depth_ > 1) std::abort();
    CalcCommand(CMD_EQUALS, s_, *this);
    --depth_;
  }
  void Beep(unsigned, unsigned) override {}
  void OpenProgramDirectory() override {}
  void OpenGraphDialog() override {}
  void ShowHelpPanel(std::uint16_t) override {}
  void OpenAbout() override {}

 private:
  CalcState& s_;
  int depth_ = 0;
};

bool PendingFitsMode(const CalcState& s) {
  switch (s.pendingOp) {
    case 0:
    case CMD_ADD:
    case CMD_SUBTRACT:
    case CMD_MULTIPLY:
    case CMD_DIVIDE:
      return true;
    case CMD_POWER:
      return s.mode == MODE_DEC;
    case CMD_AND:
    case CMD_OR:
    case CMD_XOR:
      return s.mode == MODE_HEX;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CalcState s;
  Checker out(s);
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t b = data[i++];
    if (b == 0xFF && size - i >= sizeof(double)) {
      double v;
      std::memcpy(&v, data + i, sizeof v);
      i += sizeof v;
      CalcRecallValue(s, out, v);
    } else if (b >= 0xF0 && size - i >= 2) {
      const std::uint16_t id = static_cast<std::uint16_t>(data[i] | data[i + 1] << 8);
      i += 2;
      CalcCommand(id, s, out);
    } else {
      const std::uint16_t r = CalcCommand(kKeys[b % kKeyCount], s, out);
      if (r > MODE_HEX) std::abort();
    }
    if (s.entry.size() > CALC_ENTRY_MAX || s.entryLen > s.entry.size()) std::abort();
    if (s.mode != MODE_DEC && s.mode != MODE_HEX) std::abort();
    if (!PendingFitsMode(s)) std::abort();
  }
  return 0;
}
