#include "graph/evaluator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "graph/function.h"

namespace {

constexpr int kStackSize = 100;

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '.';
}
bool IsBinary(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '^';
}
bool IsUnary(char c) {
  return c == '~' || c == kCodeLog || c == kCodeLn || c == kCodeSqrt || c == kCodeSin ||
         c == kCodeTan || c == kCodeCos;
}

// A run of digits and dots to its value: the longest prefix that is a number.
double NumberValue(const char* first, const char* last) {
  // Up to 15 digits make an integer that a double holds exactly, and so does 10^(digits after
  // the point): their quotient, rounded once, is the number rounded, as from_chars would give it.
  {
    std::uint64_t digits = 0;
    int count = 0;
    int after = -1;  // digits after the point, once there is one
    const char* p = first;
    for (; p != last && count <= 15; ++p) {
      if (*p == '.') {
        if (after >= 0) break;  // a second point ends the number
        after = 0;
        continue;
      }
      digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
      ++count;
      if (after >= 0) ++after;
    }
    if (count <= 15 && (p == last || *p == '.')) {
      static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      return static_cast<double>(digits) / kTens[after > 0 ? after : 0];
    }
  }
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::fixed);
  if (ec == std::errc::invalid_argument) return 0.0;
  if (ec == std::errc::result_out_of_range) {
    // Too large if a digit other than 0 comes before the point, too small otherwise.
    for (const char* p = first; p != ptr && *p != '.'; ++p) {
      if (*p != '0') return std::numeric_limits<double>::infinity();
    }
    return 0.0;
  }
  return v;
}

using lanes::Canonical;
using lanes::Divide;
using lanes::Power;

double ApplyBinary(char op, double a, double b) {
  switch (op) {
    case '+':
      return a + b;
    case '-':
      return a - b;
    case '*':
      return a * b;
    case '/':
      return Divide(a, b);
    default:
      return Power(a, b);
  }
}

double ApplyUnary(char op, double t) {
  switch (op) {
    case '~':
      return lanes::Negate(t);
    case kCodeLog:
      return lanes::Log10(t);
    case kCodeLn:
      return lanes::LogE(t);
    case kCodeSqrt:
      return lanes::Sqrt(t);
    case kCodeSin:
      return lanes::Sin(t);
    case kCodeCos:
      return lanes::Cos(t);
    default:
      return lanes::Tan(t);
  }
}

// Walks a form item by item, telling `visit` what each one does to the stack.
template <class Visitor>
void WalkForm(std::string_view form, Visitor&& visit) {
  const char* p = form.data();
  const char* const end = p + form.size();
  while (p != end && *p != '\0') {
    const char c = *p;
    if (IsNumberChar(c)) {
      const char* run = p;
      while (p != end && IsNumberChar(*p)) ++p;
      visit.Number(NumberValue(run, p));
      continue;
    }
    if (c == 'X') {
      visit.X();
    } else if (IsBinary(c)) {
      visit.Binary(c);
    } else if (IsUnary(c)) {
      visit.Unary(c);
    }
    ++p;
  }
}

}  // namespace

double EvaluateFunction(std::string_view form, double x) {
  struct Machine {
    double stack[kStackSize];
    int depth = 0;
    double x;

    void Push(double v) {
      if (depth < kStackSize) stack[depth++] = v;
    }
    void Number(double v) { Push(v); }
    void X() { Push(x); }
    void Binary(char op) {
      const double b = depth > 0 ? stack[--depth] : 0.0;
      const double a = depth > 0 ? stack[--depth] : 0.0;
      stack[depth++] = ApplyBinary(op, a, b);
    }
    void Unary(char op) {
      if (depth == 0) stack[depth++] = 0.0;
      stack[depth - 1] = ApplyUnary(op, stack[depth - 1]);
    }
  } machine;
  machine.x = x;
  WalkForm(form, machine);
  return Canonical(machine.depth > 0 ? machine.stack[0] : 0.0);
}

namespace {

constexpr int kMaxNodes = 256;

// A value of the stack of EvaluateFunction, as the tree of operations that computes it.
// Filled when it is made; no initialisers, so that the table costs nothing until then.
struct Node {
  char op;         // 'X', 'C' (a constant), an operator or a function code
  std::int16_t a;  // operands
  std::int16_t b;
  int size;             // nodes in its tree
  double value;         // of a constant
  bool spineIsB;        // set while placing: the operand its chain goes on with
  lanes::Operand side;  // likewise: the other operand,
  bool scaled;          // times this constant, if so
  lanes::Operand scale;
};

constexpr lanes::Operand kNoOperand = {lanes::kBaseConstants, 0, 0};

bool IsLeaf(const Node& node) {
  return node.op == 'X' || node.op == 'C';
}
bool IsLibrary(char op) {
  return op == kCodeLog || op == kCodeLn || op == kCodeSin || op == kCodeCos || op == kCodeTan;
}

// Builds the tree with the stack discipline of EvaluateFunction, folding what is computed from
// constants alone with the same operations, then places it into chains.
class Decoder {
 public:
  explicit Decoder(lanes::Program& program) : program_(program) {
    program_.chainCount = 0;
    program_.stepCount = 0;
    // Row 0 is the operand of steps without one: it stays 0.
    program_.constantCount = 1;
    for (double& lane : program_.constants[0]) lane = 0.0;
    program_.constant = true;
    program_.value = 0.0;
  }

  void Number(double v) { Push(Constant(v)); }
  void X() { Push(Make('X', 0, 0)); }
  void Binary(char op) {
    const int b = PopOrZero();
    const int a = PopOrZero();
    if (nodes_[a].op == 'C' && nodes_[b].op == 'C') {
      Push(Constant(ApplyBinary(op, nodes_[a].value, nodes_[b].value)));
    } else {
      Push(Make(op, a, b));
    }
  }
  void Unary(char op) {
    const int t = PopOrZero();
    if (nodes_[t].op == 'C') {
      Push(Constant(ApplyUnary(op, nodes_[t].value)));
    } else {
      Push(Make(op, t, 0));
    }
  }

  // The chains of the value at the bottom of the stack; false if they do not fit the program.
  bool Finish() {
    if (!fits_) return false;
    const Node* root = depth_ > 0 ? &nodes_[stack_[0]] : nullptr;
    if (root == nullptr || root->op == 'C') {
      program_.value = Canonical(root != nullptr ? root->value : 0.0);
      return true;
    }
    program_.constant = false;
    Place(stack_[0], true);
    return fits_;
  }

 private:
  int Make(char op, int a, int b) {
    if (count_ == kMaxNodes) {
      fits_ = false;
      return 0;
    }
    Node& node = nodes_[count_];
    node.op = op;
    node.a = static_cast<std::int16_t>(a);
    node.b = static_cast<std::int16_t>(b);
    node.size =
        op == 'X' || op == 'C' ? 1 : 1 + nodes_[a].size + (IsBinary(op) ? nodes_[b].size : 0);
    node.value = 0.0;
    node.spineIsB = false;
    node.side = kNoOperand;
    node.scaled = false;
    node.scale = kNoOperand;
    return count_++;
  }
  int Constant(double v) {
    const int c = Make('C', 0, 0);
    nodes_[c].value = v;
    return c;
  }
  void Push(int node) {
    if (depth_ < kStackSize) stack_[depth_++] = node;
  }
  int PopOrZero() { return depth_ > 0 ? stack_[--depth_] : Constant(0.0); }

  lanes::Operand ConstantOperand(double v) {
    if (program_.constantCount == lanes::kMaxConstants) {
      fits_ = false;
      return kNoOperand;
    }
    const int k = program_.constantCount++;
    for (double& lane : program_.constants[k]) lane = v;
    return {lanes::kBaseConstants, static_cast<std::uint16_t>(4 * k), 0};
  }
  lanes::Operand SlotOperand(int slot) {
    return {lanes::kBaseSlots, static_cast<std::uint16_t>(slot * lanes::kBlock), ~0u};
  }
  int Allocate() {
    for (int s = 0; s < lanes::kMaxSlots; ++s) {
      if (!(used_ & (1u << s))) {
        used_ |= 1u << s;
        return s;
      }
    }
    fits_ = false;
    return 0;
  }
  void Release(const lanes::Operand& v) {
    if (v.base == lanes::kBaseSlots) used_ &= ~(1u << (v.offset / lanes::kBlock));
  }

  // A constant's value.
  double ValueOf(const lanes::Operand& v) const { return program_.constants[v.offset / 4][0]; }

  // A multiplication by a constant and then an addition or subtraction of one become a single
  // step; v - c is v + -c, exactly.
  void Fuse(lanes::Chain& chain) {
    lanes::Step* const steps = program_.steps + chain.first;
    int kept = 0;
    for (int k = 0; k < chain.count; ++k) {
      lanes::Step step = steps[k];
      const lanes::Step* next = k + 1 < chain.count ? &steps[k + 1] : nullptr;
      if (step.op == lanes::kMul && step.b.mask == 0 && next != nullptr &&
          (next->op == lanes::kAdd || next->op == lanes::kSub) && next->b.mask == 0) {
        const double term = ValueOf(next->b);
        step.op = lanes::kMulAdd;
        step.c = ConstantOperand(next->op == lanes::kAdd ? term : -term).offset;
        ++k;
      }
      steps[kept++] = step;
    }
    program_.stepCount -= chain.count - kept;
    chain.count = static_cast<std::uint16_t>(kept);
  }

  // A product of x and a constant, which a step can take as its operand.
  bool IsScaled(const Node& node) const {
    if (node.op != '*') return false;
    const char a = nodes_[node.a].op, b = nodes_[node.b].op;
    return (a == 'X' && b == 'C') || (a == 'C' && b == 'X');
  }

  // Where the value of `node` is once the chains placed so far have run: x, a constant, or the
  // slot that a new chain computes it into (y, for the result).
  lanes::Operand Place(int index, bool result = false) {
    if (!result && nodes_[index].op == 'X') return {lanes::kBaseX, 0, ~0u};
    if (!result && nodes_[index].op == 'C') return ConstantOperand(nodes_[index].value);
    if (!fits_) return kNoOperand;
    // Down the spine: the operand each operation goes on with, until a value that starts a chain.
    const int pathStart = pathTop_;
    int at = index;
    for (;;) {
      Node& node = nodes_[at];
      if (IsLeaf(node) || node.op == '^' || IsLibrary(node.op)) break;
      path_[pathTop_++] = at;
      if (!IsBinary(node.op)) {  // "~" and SQRT
        at = node.a;
        continue;
      }
      const Node& a = nodes_[node.a];
      const Node& b = nodes_[node.b];
      if (IsLeaf(a) && IsLeaf(b)) {
        node.spineIsB = a.op == 'C';  // start from x rather than from a constant
      } else if (IsLeaf(a) || IsLeaf(b)) {
        node.spineIsB = IsLeaf(a);
      } else if ((node.op == '+' || node.op == '-') && (IsScaled(a) || IsScaled(b))) {
        node.spineIsB = IsScaled(a) && !IsScaled(b);
        node.scaled = true;
      } else {
        node.spineIsB = b.size > a.size;
      }
      at = node.spineIsB ? node.b : node.a;
    }

    lanes::Chain chain = {lanes::kLoad, 0, kNoOperand, kNoOperand, 0.0, 0, 0, lanes::kResult};
    const Node& bottom = nodes_[at];
    if (IsLeaf(bottom)) {
      chain.start = lanes::kLoad;
      chain.a = Place(at);
    } else if (bottom.op == '^') {
      const Node& e = nodes_[bottom.b];
      if (e.op == 'C' && (e.value == 2.0 || e.value == 3.0 || e.value == 4.0)) {
        chain.start = lanes::kIntPower;
        chain.power = static_cast<std::uint8_t>(e.value);
        chain.exponent = e.value;
        chain.a = Place(bottom.a);
      } else {
        chain.start = lanes::kPower;
        chain.a = Place(bottom.a);
        chain.b = Place(bottom.b);
      }
    } else {
      switch (bottom.op) {
        case kCodeLog:
          chain.start = lanes::kLog10;
          break;
        case kCodeLn:
          chain.start = lanes::kLogE;
          break;
        case kCodeSin:
          chain.start = lanes::kSin;
          break;
        case kCodeCos:
          chain.start = lanes::kCos;
          break;
        default:
          chain.start = lanes::kTan;
          break;
      }
      chain.a = Place(bottom.a);
    }
    for (int k = pathTop_ - 1; k >= pathStart; --k) {
      Node& node = nodes_[path_[k]];
      if (!IsBinary(node.op)) continue;
      const Node& side = nodes_[node.spineIsB ? node.a : node.b];
      if (node.scaled) {
        const bool xFirst = nodes_[side.a].op == 'X';
        node.side = Place(xFirst ? side.a : side.b);
        node.scale = ConstantOperand(nodes_[xFirst ? side.b : side.a].value);
      } else {
        node.side = Place(node.spineIsB ? node.a : node.b);
      }
    }

    const int steps = pathTop_ - pathStart;
    if (!fits_ || program_.chainCount == lanes::kMaxChains ||
        program_.stepCount + steps > lanes::kMaxSteps) {
      fits_ = false;
      pathTop_ = pathStart;
      return kNoOperand;
    }
    chain.first = static_cast<std::uint16_t>(program_.stepCount);
    chain.count = static_cast<std::uint16_t>(steps);
    Release(chain.a);
    Release(chain.b);
    for (int k = pathTop_ - 1; k >= pathStart; --k) {
      const Node& node = nodes_[path_[k]];
      lanes::Step& step = program_.steps[program_.stepCount++];
      step.b = node.side;
      step.c = node.scale.offset;
      Release(node.side);
      const bool fromB = node.spineIsB;
      switch (node.op) {
        case '+':
          step.op = node.scaled ? lanes::kAddScaled : lanes::kAdd;
          break;
        case '-':
          step.op = node.scaled ? (fromB ? lanes::kScaledSub : lanes::kSubScaled)
                                : (fromB ? lanes::kSubFrom : lanes::kSub);
          break;
        case '*':
          step.op = lanes::kMul;
          break;
        case '/':
          step.op = fromB ? lanes::kDivInto : lanes::kDiv;
          break;
        case '~':
          step.op = lanes::kNegate;
          step.b = kNoOperand;
          break;
        default:
          step.op = lanes::kSqrt;
          step.b = kNoOperand;
          break;
      }
    }
    pathTop_ = pathStart;
    Fuse(chain);
    // The chain may write the slot it reads: each group of lanes is read before it is written.
    chain.dest = result ? lanes::kResult : static_cast<std::int16_t>(Allocate());
    program_.chains[program_.chainCount++] = chain;
    return result ? kNoOperand : SlotOperand(chain.dest);
  }

  lanes::Program& program_;
  Node nodes_[kMaxNodes];
  int count_ = 0;
  int stack_[kStackSize];
  int depth_ = 0;
  int path_[kMaxNodes];
  int pathTop_ = 0;
  std::uint32_t used_ = 0;  // slots
  bool fits_ = true;
};

}  // namespace

bool FunctionProgram::Runs(Lanes lanes) {
  return lanes != Lanes::kAvx2 || lanes::HasAvx2();
}

bool FunctionProgram::Decode(std::string_view form, Lanes lanes) {
  loop_ = nullptr;
  if (!Runs(lanes)) return false;
  Decoder decoder(program_);
  WalkForm(form, decoder);
  if (!decoder.Finish()) return false;
  const bool avx2 = lanes == Lanes::kAvx2 || (lanes == Lanes::kBest && lanes::HasAvx2());
  loop_ = avx2 ? lanes::Avx2Block : lanes::PortableBlock;
  return true;
}

void FunctionProgram::Evaluate(const double* x, double* y, int n) const {
  if (program_.constant) {
    std::fill(y, y + std::max(n, 0), program_.value);
    return;
  }
  alignas(32) double slots[lanes::kMaxSlots * kBlock];
  for (int at = 0; at < n; at += kBlock) {
    const int m = std::min(kBlock, n - at);
    if (m % lanes::kGroup == 0) {
      loop_(program_, x + at, slots, y + at, m);
      continue;
    }
    // A block that ends inside a group of lanes: the loop runs on copies, the lanes beyond
    // the points at 0.
    const int lanes = (m + lanes::kGroup - 1) / lanes::kGroup * lanes::kGroup;
    alignas(32) double xs[kBlock];
    alignas(32) double ys[kBlock];
    std::copy(x + at, x + at + m, xs);
    std::fill(xs + m, xs + lanes, 0.0);
    loop_(program_, xs, slots, ys, lanes);
    std::copy(ys, ys + m, y + at);
  }
}
