/*
 * Turns a typed function of X into the postfix form that the evaluator walks, refusing text that
 * breaks the syntax rules. PrepareGraphFunction runs the stages in order: cut and upper-case,
 * CheckFunction to swap names for codes and test neighbouring characters, CompileFunction to
 * reorder operators by precedence, then length tests before anything is stored. The compiler
 * relies on the checker having run, since it copies a character it does not know straight into the
 * form. Parentheses are judged twice: their number by the checker, their order by the compiler.
 */
#include "graph/function.h"

#include <algorithm>
#include <cstring>

#include "platform/os/utf8.h"

namespace {

bool IsFunctionCode(char c) {
  return c == kCodeCos || c == kCodeLog || c == kCodeLn || c == kCodeSin || c == kCodeTan ||
         c == kCodeSqrt;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsBinaryOperator(char c) {
  return c == '*' || c == '+' || c == '-' || c == '/' || c == '^';
}
bool IsAllowed(char c) {
  return c == ' ' || IsFunctionCode(c) || c == '(' || c == ')' || IsBinaryOperator(c) || c == '.' ||
         IsDigit(c) || c == 'X' || c == '~';
}
// "~" is in the list but "-" is not, so "X*~1" passes the check and "X*-1" is refused.
bool StartsOperand(char c) {
  return IsDigit(c) || c == '.' || c == 'X' || c == '~' || c == '(' || IsFunctionCode(c);
}

// -------- compiler --------

bool IsCompilerBlank(char c) {
  return c == ' ' || c == '\x07' || c == '\x0A' || c == '\x0B' || c == '\x0D';
}

// Rank of an operator just read, compared with StackPrecedence of those waiting. "(" ranks above
// every stack value, so it is pushed without writing anything out.
int IncomingPrecedence(char c) {
  switch (c) {
    case '+':
    case '-':
      return 1;
    case '*':
    case '/':
      return 2;
    case kCodeLog:
    case kCodeLn:
    case kCodeSin:
    case kCodeTan:
    case kCodeCos:
      return 3;
    case kCodeSqrt:
    case '^':
    case '~':
      return 4;
    default:  // "("
      return 5;
  }
}

// Rank of an operator that waits on the stack. "^" waits at 3 but arrives at 4, so X^2^3 groups as
// X^(2^3); equal ranks, as in X-1-2, group from the left. A waiting SIN has 4 and is written out
// before "^" is pushed, so SIN X^2 squares the sine, while LOG X^2 takes the log of the square.
// "(" has 0 and shields what lies beneath it until its ")".
int StackPrecedence(char c) {
  switch (c) {
    case '+':
    case '-':
      return 1;
    case '*':
    case '/':
      return 2;
    case kCodeSin:
    case kCodeTan:
    case kCodeCos:
      return 4;
    case kCodeLog:
    case kCodeLn:
    case kCodeSqrt:
    case '^':
    case '~':
      return 3;
    case '(':
      return 0;
    default:  // the sentinel
      return -1;
  }
}

// The operator stack: 100 slots of which slot 0 is never used; a push onto a full stack is lost.
struct OperatorStack {
  static constexpr int kSlots = 100;
  char slot[kSlots] = {};
  int top = 0;

  bool Empty() const { return top == 0; }
  char Top() const { return slot[top]; }
  void Push(char c) {
    if (top < kSlots - 1) slot[++top] = c;
  }
  char Pop() { return slot[top--]; }
};

// Ranks below every incoming operator, so precedence never pops it and the stack keeps a bottom.
constexpr char kSentinel = '\0';

}  // namespace

std::uint16_t CheckFunction(std::string& text) {
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);

  static constexpr struct {
    std::string_view name;
    char code;
  } kNames[] = {{"COS", kCodeCos}, {"LOG", kCodeLog}, {"LN", kCodeLn},
                {"SIN", kCodeSin}, {"TAN", kCodeTan}, {"SQRT", kCodeSqrt}};
  for (const auto& n : kNames) {
    // Each replacement shortens the text and puts in no letter, so searching again from the start
    // comes to an end.
    for (auto at = text.find(n.name); at != std::string::npos; at = text.find(n.name)) {
      text.replace(at, n.name.size(), 1, n.code);
    }
  }

  std::string copy;
  copy.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(copy), [](char c) { return c != ' '; });

  if (!copy.empty() && IsBinaryOperator(copy[0])) return kFunctionMissingOperand;
  char prev = '\0';
  int parens = 0;
  for (std::size_t i = 0; i < copy.size(); ++i) {
    const char c = copy[i];
    if (!IsAllowed(c)) return kFunctionBadCharacter;
    if (c == '(') ++parens;
    if (c == ')') --parens;
    if (c == 'X' && prev == 'X') return kFunctionXNextToX;
    if ((IsDigit(c) && prev == 'X') || (c == 'X' && IsDigit(prev))) return kFunctionNumberNextToX;
    if (prev == ')' && (IsDigit(c) || c == 'X' || c == '(' || c == '.')) {
      return kFunctionAdjacentOperators;
    }
    if (IsBinaryOperator(c) || IsFunctionCode(c)) {
      // The end of the text reads as NUL, which starts no operand, so a trailing operator fails.
      const char next = i + 1 < copy.size() ? copy[i + 1] : '\0';
      if (!StartsOperand(next)) return kFunctionMissingOperand;
    }
    prev = c;
  }
  return parens != 0 ? kFunctionParenCount : kFunctionOk;
}

std::string_view FunctionErrorText(std::uint16_t code) {
  switch (code) {
    case kFunctionParenCount:
      return "Your function is missing one or more parens.";
    case kFunctionBadCharacter:
      return "Your function has an invaid operator.";
    case kFunctionXNextToX:
      return "Your function has a X next to a X. Try X*X or X^2 .";
    case kFunctionAdjacentOperators:
      return "Your function has two operators next to each other.";
    case kFunctionNumberNextToX:
      return "Your function has a number next to a X. Try <number> * X .";
    case kFunctionMissingOperand:
      return "Your function has an operator, but no operand.";
    case kFunctionParenOrder:
      return "Your function closes a paren that it never opened.";
    case kFunctionTextTooLong:
      return "Your function is too long. Use at most 69 characters.";
    case kFunctionFormTooLong:
      return "Your function has too many operators. Try a shorter function.";
    default:
      return {};
  }
}

std::uint16_t CompileFunction(std::string_view text, std::string& form) {
  form.clear();
  std::uint16_t result = kFunctionOk;
  OperatorStack stack;
  stack.Push(kSentinel);

  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < text.size() && IsCompilerBlank(text[i])) ++i;
  };
  skip_blanks();
  while (i < text.size() && text[i] != '\0') {
    const char c = text[i++];
    if (c == ')') {
      // The unwinding never takes the sentinel: a ")" with nothing open stops at the bottom.
      while (stack.top > 1 && stack.Top() != '(') form += stack.Pop();
      // The "(" is dropped, not written: the order of the items alone carries the grouping.
      if (stack.top > 1) {
        stack.Pop();
      } else {
        result = kFunctionParenOrder;
      }
    } else if (c == '(' || c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == '~' ||
               IsFunctionCode(c)) {
      // For 2*X+1 the waiting "*" (2) is written before "+" (1) is pushed, giving "2 X* 1+".
      const int incoming = IncomingPrecedence(c);
      while (!stack.Empty() && StackPrecedence(stack.Top()) >= incoming) form += stack.Pop();
      stack.Push(c);
      // The blank keeps two numbers apart: 2+3 becomes "2 3+", where "23+" would read as one
      // number.
      if (form.empty() || form.back() != ' ') form += ' ';
    } else {
      form += c;
    }
    skip_blanks();
  }
  // The sentinel comes off last and ends the form.
  while (!stack.Empty()) {
    const char c = stack.Pop();
    if (c == kSentinel) break;
    form += c;
  }
  return result;
}

bool SetGraphText(GraphText& field, std::string_view text) {
  if (text.size() >= field.size()) return false;
  std::copy(text.begin(), text.end(), field.begin());
  // Bytes after the terminator keep their old contents, so fields with equal text can still differ
  // byte for byte.
  field[text.size()] = '\0';
  return true;
}

std::string_view GetGraphText(const GraphText& field) {
  const auto* end = std::find(field.begin(), field.end(), '\0');
  return std::string_view(field.data(), static_cast<std::size_t>(end - field.begin()));
}

std::uint16_t PrepareGraphFunction(std::string_view typed, GraphSpec& def) {
  std::string text(typed.substr(0, CharactersPrefix(typed, kFunctionInputMax)));
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // CheckFunction rewrites its argument, and the stored text has to keep the names.
  std::string work = text;
  if (auto code = CheckFunction(work); code != kFunctionOk) return code;
  std::string form;
  if (auto code = CompileFunction(work, form); code != kFunctionOk) return code;
  if (text.size() >= kGraphTextSize) return kFunctionTextTooLong;
  // The form can outgrow the text: X+X+X (5) compiles to "X X+ X+" (7). Both lengths are tested
  // before either field is written, so neither store can fail halfway.
  if (form.size() >= kGraphTextSize) return kFunctionFormTooLong;
  SetGraphText(def.functionText, text);
  SetGraphText(def.compiledForm, form);
  return kFunctionOk;
}
