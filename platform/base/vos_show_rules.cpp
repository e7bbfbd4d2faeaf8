#include "vos_show_rules.h"

#include <string>

namespace {

struct Rules {
  Rules() {
    for (int i = 0; i < 4; ++i) {
      star[i] = std::string(kWidths[i], '*');
      dash[i] = std::string(kWidths[i], '-');
    }
  }
  static constexpr uint32_t kWidths[4] = {40, 60, 80, 120};
  std::string star[4];
  std::string dash[4];
};

const Rules& rules() {
  static const Rules table;
  return table;
}

}  // namespace

const char* vosShowRule(char kind, uint32_t width) {
  for (int i = 0; i < 4; ++i) {
    if (Rules::kWidths[i] != width) continue;
    if (kind == '*') return rules().star[i].c_str();
    if (kind == '-') return rules().dash[i].c_str();
  }
  return "";
}
