#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "prog/program.h"

// A run window stand-in: answers Read from a script and records everything in order, one event a
// string: "write <text>", "clear", "read", "box <caption>|<text>|<style in hex>".
class ScriptedIO : public ProgIO {
 public:
  explicit ScriptedIO(std::vector<std::string> inputs = {}) : inputs_(std::move(inputs)) {}

  void Write(std::string text) override {
    events.push_back("write " + text);
    output.push_back(std::move(text));
  }
  void Clear() override { events.push_back("clear"); }
  std::string Read() override {
    events.push_back("read");
    return next_ < inputs_.size() ? inputs_[next_++] : std::string();
  }
  void ShowBox(const std::string& text, const std::string& caption, unsigned style) override {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", style);
    events.push_back("box " + caption + "|" + text + "|" + hex);
  }

  std::vector<std::string> events;
  std::vector<std::string> output;

 private:
  std::vector<std::string> inputs_;
  size_t next_ = 0;
};
