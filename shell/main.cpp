#include <cstdio>

int main() {
  std::puts("DEVOdid: the calculator windows arrive with the application shell.");
  return 0;
}
