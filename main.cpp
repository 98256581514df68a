// Sorvo's entry point.
#include <cstdio>
#include <string_view>

#include "internal/i18n/i18n.h"

int main(int argc, char** argv) {
  sorvo::i18n::Init();
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "-version" || a == "--version") {
      std::printf("Sorvo %s\n", SORVO_VERSION);
      return 0;
    }
  }
  std::fprintf(stderr, "usage: sorvo -version\n");
  return 2;
}
