// The hint beside the pointer names an argument by its part in the tool
// and by its kind: "about this line" over the line a reflection mirrors in.
// A hit on a line or a ray names its type "this line" for the time of the
// hint; a hint that puts the kind after its own "this" takes the kind's
// name, never that designation, for every tool and every kind.
#include <QPoint>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/support/figure_test.h"
#include "kernel/model/classes.h"
#include "kernel/tools/designation.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/tools/tool_state.h"
#include "platform/mac_roman.h"

namespace {

class EndToEndArgumentHints : public FigureTest {
 protected:
  // A point to mirror, a line and a ray, each made with its tool.
  static constexpr QPoint point_at{150, 320}, line_from{100, 150}, line_to{500, 150};
  static constexpr QPoint ray_from{100, 420}, ray_to{500, 420};
  KPFigureView* pointLineAndRay() {
    KPFigureView* view = openView();
    if (!view) return nullptr;
    pickFromPalette(&classe_point);
    click(view, point_at);
    pickFromPalette(&classe_droite);
    click(view, line_from);
    click(view, line_to);
    pickFromPalette(&classe_demidroite);
    click(view, ray_from);
    click(view, ray_to);
    pickFromPalette(kPointerTool);
    return view;
  }

  // The hint over `at`, shown afresh.
  static std::string hintAt(KPFigureView* view, QPoint at) {
    moveTo(view, QPoint(620, 40));
    moveTo(view, at + QPoint(1, 0));
    moveTo(view, at);
    return shown_designation_text();
  }

  // The first word said twice in a row (whatever its case), "" for none.
  static std::string doubledWord(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + ' ') {
      if (c == ' ' || c == ',') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
    for (size_t i = 1; i < words.size(); ++i)
      if (words[i] == words[i - 1]) return words[i];
    return {};
  }
};

}  // namespace

// The Reflection tool: a point clicked, then over the line and over the
// ray it may mirror in, the hint names each by its kind once.
TEST_F(EndToEndArgumentHints, TheReflectionNamesTheLineItMirrorsIn) {
  KPFigureView* view = pointLineAndRay();
  ASSERT_NE(view, nullptr);
  pickFromPalette(&classe_symetriquedr);
  EXPECT_EQ(hintAt(view, point_at), "reflect this point");
  click(view, point_at);
  EXPECT_EQ(hintAt(view, QPoint(300, 150)), "about this line");
  EXPECT_EQ(hintAt(view, QPoint(300, 420)), "about this ray");
  click(view, QPoint(300, 150));
  pickFromPalette(kPointerTool);
  EXPECT_EQ(objectsOf(view->info(), &classe_symetriquedr).size(), 1u);
}

// Every argument text of every built-in method (the rows the language
// gives them), over an unnamed object of each kind its code takes, reads
// as the hint beside the pointer without a word said twice. The line and
// the ray are pointed at first, as a user does, so that their types carry
// the name a hit gives them.
TEST_F(EndToEndArgumentHints, NoHintSaysAWordTwice) {
  KPFigureView* view = pointLineAndRay();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(hintAt(view, QPoint(300, 150)), "this line");
  ASSERT_EQ(hintAt(view, QPoint(300, 420)), "this ray");

  std::vector<const type*> kinds(type_slots, type_slots + kTypeTableSize);
  kinds.push_back(&type_interset);
  kinds.push_back(&type_button);
  int composed = 0;
  for (construct_class** c = class_list; c && *c; ++c) {
    for (int m = 0; const construct_method* method = class_method(*c, m); ++m) {
      for (int position = 0; method->args && method->args[position]; ++position) {
        const char* text = method_argument_text(method, position);
        if (!text) continue;
        const TYPEOBJ code = method->args[position] & 0x3FFF;
        for (const type* kind : kinds) {
          if (!argument_code_accepts(code, kind->id)) continue;
          object unnamed{};
          unnamed.otype = const_cast<type*>(kind);
          designation_entry entries[2] = {{code, text, static_cast<uint32_t>(m)}, {}};
          const designation_list list{2, entries};
          const char* hint = personalise_designation_text(designation_text_for_object(&list, &unnamed), &unnamed);
          if (!hint) continue;
          ++composed;
          const std::string shown = mac_roman_to_utf8(hint);
          EXPECT_EQ(doubledWord(shown), "") << kp_qstring((*c)->name).toStdString() << ", argument " << position
                                            << " over a " << kind->english_name << ": \"" << shown << "\"";
        }
      }
    }
  }
  EXPECT_GT(composed, 0) << "no hint composed";
}
