/*
 * Places PNG files in read-only data with assembler directives and hands them out as views
 * measured between each file's start and end labels.
 */
#include "app_context/icons.h"

// KAVRIN_ICON_DIR: the folder of the PNG files, set by the build.
// clang-format off
#define KAVRIN_ICON(symbol, file)                                 \
  ".balign 16\n"                                                  \
  ".global " symbol "\n.hidden " symbol "\n" symbol ":\n"          \
  ".incbin \"" KAVRIN_ICON_DIR "/" file "\"\n"                    \
  ".global " symbol "_end\n.hidden " symbol "_end\n" symbol "_end:\n"

// Alignment comes before the start label, so padding falls outside the preceding file's labels and
// its length stays exact. `.previous` returns the assembler to the section it was in, so what
// follows does not land among the icons.
__asm__(".section .rodata.kavrin_icons,\"a\",@progbits\n"
        KAVRIN_ICON("kavrin_icon_32", "32x32.png")
        KAVRIN_ICON("kavrin_icon_128", "128x128.png")
        KAVRIN_ICON("kavrin_icon_256", "128x128@2x.png")
        ".previous\n");
// clang-format on

extern "C" const char kavrin_icon_32[], kavrin_icon_32_end[];
extern "C" const char kavrin_icon_128[], kavrin_icon_128_end[];
extern "C" const char kavrin_icon_256[], kavrin_icon_256_end[];

namespace kavrin::embedded {

std::vector<std::string_view> window_icons() {
  // The views copy nothing and stay valid while the program runs.
  auto file = [](const char* begin, const char* end) {
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
  };
  return {file(kavrin_icon_32, kavrin_icon_32_end), file(kavrin_icon_128, kavrin_icon_128_end),
          file(kavrin_icon_256, kavrin_icon_256_end)};
}

}  // namespace kavrin::embedded
