/*
 * Frees picture records and releases their platform images through a hook the platform installs.
 * The three calculator screen names are shared constants, and they are kept out of the freeing
 * path by pointer identity.
 */
#include "kernel/exchange/bitmap_info.h"

#include <cstring>

#include "kernel/model/memory.h"

namespace {
void (*g_release_image)(void*) = nullptr;

const char* const kScreenNames[] = {"TI-92 Screen", "TI-89 Screen", "TI-83 Screen"};
}  // namespace

void install_bitmap_image_release(void (*release)(void* image)) { g_release_image = release; }

const char* is_ti_screen_bitmap_name(const char* name) {
  if (!name) return nullptr;
  for (const char* canonical : kScreenNames) {
    // A pointer match is tried first, then text equality; either way the caller gets the canonical
    // pointer, which free_bitmap_name later recognises.
    if (name == canonical || std::strcmp(name, canonical) == 0) return canonical;
  }
  return nullptr;
}

void free_bitmap_name(bitmap_info* bi) {
  if (!bi || !bi->name) return;
  for (const char* canonical : kScreenNames)
    if (bi->name == canonical) {
      bi->name = nullptr;
      return;
    }
  GlobalFreeAndNull(&bi->name);
}

void free_bitmap_dib(bitmap_info* bi) {
  if (!bi) return;
  GlobalFreeAndNull(&bi->rendered);
  GlobalFreeAndNull(&bi->rendered_alone);
}

void free_bitmap_holder(bitmap_info** holder) {
  if (!holder || !*holder) return;
  bitmap_info* bi = *holder;
  // The image goes whenever there is one, named or not.
  if (bi->image && g_release_image) g_release_image(bi->image);
  bi->image = nullptr;
  free_bitmap_name(bi);
  GlobalFreeAndNull(&bi->pixels);
  free_bitmap_dib(bi);
  GlobalFreeAndNull(holder);
}
