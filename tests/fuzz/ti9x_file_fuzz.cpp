// TI-89/92 variables. The first byte chooses how the rest is taken. Below
// 0x80 it is the variable data of a figure (even) or a macro (odd), put in
// a whole file with the right length and checksum so that the readers see
// every input; a figure read is exported again. From 0x80 on it is the
// whole file, header, offset, lengths and checksum included, opened as
// File > Open opens it: its kind detected from its bytes, then the figure
// or the macro reader, or the reason it is refused.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_figure.h"
#include "fuzz_target.h"
#include "kernel/exchange/ti9x_export.h"
#include "kernel/exchange/ti9x_file.h"
#include "kernel/exchange/ti9x_import.h"
#include "kernel/exchange/ti_probe.h"
#include "kernel/files/figure_file.h"
#include "kernel/files/file_dialogs.h"
#include "kernel/files/text_family.h"

namespace {

// A calculator file as a user opens it. Detection and the reason for a
// refusal agree: a whole variable is taken for its kind without a reason,
// one that does not hold together is refused with one.
void open_whole_file(const char* bytes, uint32_t len) {
  const ti9x_variable variable = ti9x_check_variable(bytes, len);
  const std::string as_figure = ti9x_variable_problem(bytes, len, false);
  const std::string as_macro = ti9x_variable_problem(bytes, len, true);
  const bool figure_whole = variable == ti9x_variable::none || variable == ti9x_variable::figure;
  const bool macro_whole = variable == ti9x_variable::none || variable == ti9x_variable::macro;
  if (as_figure.empty() != figure_whole || as_macro.empty() != macro_whole) __builtin_trap();
  if (!load_file_image(bytes, len)) return;
  const int kind = sniff_file_format();
  const bool calculator = file_platform == 3;
  if (len > 72 && (variable == ti9x_variable::data_cut || variable == ti9x_variable::longer_than_said ||
                   variable == ti9x_variable::checksum_wrong) &&
      kind != FILE_KIND_REFUSED)
    __builtin_trap();
  if (kind == FILE_KIND_MACRO && calculator) {
    (void)ti9x_read_macro_file(file_buffer, file_buffer_len);
  } else if (kind == FILE_KIND_FIGURE || kind == FILE_KIND_REFUSED) {
    // The figure reader detects the kind again from the same bytes.
    const std::string image(file_buffer, file_buffer_len);
    free_file_image();
    if (read_figure_file(image.data(), len, "fuzz.89a") != 1 && kind == FILE_KIND_REFUSED && !as_figure.empty() &&
        as_figure != figure_file_error())
      __builtin_trap();
  }
  free_file_image();
}

}  // namespace

KELVO_FUZZ_TARGET(ti9x_file_fuzz) {
  if (size < 1) return 0;
  if (data[0] >= 0x80) {
    const auto len = static_cast<uint32_t>(size - 1);
    return kelvo_fuzz_read([&] {
      FuzzFigure figure;
      FuzzToolboxes toolboxes;
      open_whole_file(reinterpret_cast<const char*>(data + 1), len);
    });
  }
  if (size - 1 >= 65535) return 0;
  const bool macro = (data[0] & 1) != 0;
  const auto length = static_cast<uint32_t>(size - 1);
  std::vector<uint8_t> image(length + kTi9xOverhead, 0);
  if (length != 0) std::memcpy(image.data() + kTi9xDataOffset, data + 1, length);
  ti9x_fill_container(image.data(), length, *ti9x_model_for_code(7), macro ? kTi9xMacroType : kTi9xFigureType,
                      "fuzz");
  return kelvo_fuzz_read([&] {
    FuzzFigure figure;
    FuzzToolboxes toolboxes;
    const auto* bytes = reinterpret_cast<const char*>(image.data());
    if (macro) {
      (void)ti9x_read_macro_file(bytes, static_cast<uint32_t>(image.size()));
    } else if (ti9x_read_figure(bytes, static_cast<uint32_t>(image.size())) == 1) {
      std::strcpy(file_title_buffer, "fuzz.89a");
      ti9x_export_figure(7);
    }
    free_file_image();
  });
}
