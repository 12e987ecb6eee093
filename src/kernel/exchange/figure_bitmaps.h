// The pictures stored inside a figure file: the compressed record of a
// picture's pixels, its base64 text in lines of 76 characters ended by '*',
// and the lookup of an entry of the BITMAPS block by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct bitmap_info;
class KPGrafPort;

// A picture as the figure file stores it: 32-bit pixels (blue, green, red,
// spare), rows bottom-up, `width` pixels each.
struct figure_picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// Largest picture accepted from a file, in pixels.
inline constexpr int64_t kMaxFigurePicturePixels = int64_t{1} << 26;
// The pictures of one figure hold no more pixels than this together (134
// million: two of the largest, some 1.2 GB once drawn). The bound holds
// where a picture enters a figure (the object's and the sheet's picture
// menus refuse one that would pass it) and where a figure is read (a
// picture that would pass it is left out, the objects kept), so that every
// figure the program saves opens again.
inline constexpr int64_t kMaxFigurePicturesPixels = int64_t{1} << 27;

struct kelvo_win_info;
// Whether pictures holding `taken` pixels together can take one more of
// `pixels` within kMaxFigurePicturesPixels.
bool pictures_fit(int64_t taken, int64_t pixels);
// The pixels of the pictures the figure holds: its background's and every
// object's.
int64_t figure_pictures_pixels(const kelvo_win_info* fig);
// Whether the figure can take a picture of width x height pixels in the
// place of `replaced` (null when it replaces none).
bool figure_takes_picture(const kelvo_win_info* fig, const bitmap_info* replaced, int32_t width, int32_t height);

// The 24-byte header and zlib stream of a picture; empty when the holder has
// no pixels.
std::vector<uint8_t> compress_bitmap(const bitmap_info* holder);
// The record back into a picture; false for a record that is cut short,
// names an absurd size or does not inflate to the size it announces.
bool decompress_bitmap(const uint8_t* record, uint32_t length, figure_picture* out);
// Base64 in lines of 76 characters separated by CR LF, then '*'.
std::string base64_encode_lines(const uint8_t* data, uint32_t size);
std::vector<uint8_t> base64_decode(const char* text, uint32_t length);
// The base64 text of the entry `name` in the block (from its title,
// `length` bytes), before its '*'; empty when it is absent.
std::string_view find_figure_bitmap_entry(const char* block, uint32_t length, const char* name);
// The pixels an entry's header announces (width times height), read from
// its first characters alone; 0 when it has no header.
int64_t figure_bitmap_entry_pixels(std::string_view entry);
// The entry's picture; false when it is bad.
bool decode_figure_bitmap_entry(std::string_view entry, figure_picture* out);
// Finds the entry `name` in the block and decodes it; false when it is
// absent or bad.
bool load_figure_bitmap(const char* block, uint32_t length, const char* name, figure_picture* out);
// The 32-bit pixels of a platform bitmap (an image file, a calculator
// screen); false when it has none or is too large.
class KPUniversalBitmap;
bool picture_from_bitmap(const KPUniversalBitmap* bitmap, figure_picture* out);
// Stores the picture with its name in the holder (made when null); false
// when memory runs out.
bool set_bitmap_holder_image(const figure_picture& picture, KPGrafPort* dc, const char* name, bitmap_info** holder);

// An image file as a bitmap (owned by the caller), or null.
KPUniversalBitmap* load_bitmap_file(const char* path);
// The picture of a calculator screen ("TI-92 Screen", "TI-89 Screen",
// "TI-83 Screen"), or null. ti_screen_bitmap_path takes the model 0, 1 or 2
// and gives the canonical name through `name`; another model gives null and
// leaves `name` alone.
KPUniversalBitmap* get_ti_screen_bitmap(const char* name);
KPUniversalBitmap* ti_screen_bitmap_path(int model, const char** name);
