// Edit > Replay Construction worked as a user works it: "Show intermediate
// objects" shows the hidden steps of an applied macro, in a new figure, in
// the same figure opened again and in a protected one once its password is
// given; a text's step shows the value the text shows.
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/kernel_iface/figure_description.h"
#include "app/macros/macro_def_window.h"
#include "app/panels/replay_panel.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/files/macro_text.h"
#include "kernel/macros/macro_def.h"
#include "kernel/macros/macro_records.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/window/replay.h"

namespace {

class EndToEndReplay : public FigureTest {
 protected:
  void TearDown() override {
    KPMacroDefWindow::setPasswordResponder({});
    closeAll();
    FigureTest::TearDown();
  }

  // Edit > Replay Construction; `work` runs once the panel is up, then the
  // panel is cancelled.
  static bool replay(KPFigureView* view, const std::function<void(NSReplayConstrController*)>& work) {
    const bool ran = replayFromMenu(menuBarOf(view), [&](NSReplayConstrController* panel) {
      work(panel);
      QTest::mouseClick(panel->button(IDCANCEL), Qt::LeftButton);
    });
    return ran && !replay_running;
  }

  // Ticks or unticks the panel's box with a click.
  static void setShowIntermediate(NSReplayConstrController* panel, bool on) {
    auto* box = child_with_id<QCheckBox>(panel, kReplayInterim);
    ASSERT_NE(box, nullptr);
    if (box->isChecked() != on) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    spin(20);
  }

  static QString stepText(NSReplayConstrController* panel) {
    auto* label = child_with_id<QLabel>(panel, kReplayStepText);
    return label ? label->text() : QString();
  }

  // The macro applied to the two points, as its tool applies it.
  static void applyMacro(kelvo_win_info* fig, construct_class* macro, object* first, object* second) {
    current_class = macro;
    objlist_clear(fig->inputs);
    objlist_add(fig->inputs, first, 0);
    objlist_add(fig->inputs, second, 0);
    ASSERT_NE(apply_macro(0, 0), nullptr);
    current_class = nullptr;
    objlist_clear(fig->inputs);
    for (object* o = fig->first; o; o = o->next) o->state &= ~OBJ_NEW;
  }

  // A macro of two points whose hidden step is their midpoint and whose
  // result is the circle about it through the first point.
  static construct_class* hiddenCentreMacro() {
    if (construct_class* known = find_class_by_name("Centred", 0)) return known;
    const char kText[] =
        "Centred, Ce\r\nMth: 0\r\nCN:2, ON:2, FN:1, PO:1\r\nCT:\r\n"
        "point, CS 0, default settings, \r\npoint, CS 0, default settings, \r\n"
        "Const:\r\n"
        "Mid, Mth:0, 0, CN:2, VN:1, Const: 1 2, default settings, \r\n"
        "Cir, Mth:1, 1, CN:2, VN:2, Const: 3 1, default settings, \r\n";
    EXPECT_GT(txt_load_used_macro(kText, 0), 0) << macro_text_error();
    return find_class_by_name("Centred", 0);
  }
};

TEST_F(EndToEndReplay, ShowIntermediateObjectsShowsAMacrosHiddenStepsAndATextsValue) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  const QPoint a(100, 100), b(300, 200), mid(200, 150);
  pickFromPalette(&classe_point);
  click(view, a);
  click(view, b);
  construct_class* centred = hiddenCentreMacro();
  ASSERT_NE(centred, nullptr);
  kelvo_win_info* fig = view->info();
  const std::vector<object*> pts = objectsOf(fig, &classe_point);
  applyMacro(fig, centred, pts[pts.size() - 2], pts[pts.size() - 1]);
  // A measure and its text, the last steps.
  object* length = measuredSegment(view);
  ASSERT_NE(length, nullptr);
  object* text = textShowing(fig, length);
  ASSERT_NE(text, nullptr);
  const std::string value = text->inserted && text->inserted->obj->te ? text->inserted->obj->te->text : "";
  ASSERT_GE(value.size(), 4u);
  EXPECT_EQ(inkNear(shown(view), mid), 0) << "the hidden step shows outside the replay";

  const auto hiddenStepShows = [&](KPFigureView* v, bool* shows_when_asked, bool* hidden_otherwise) {
    return replay(v, [&](NSReplayConstrController* panel) {
      QTest::mouseClick(panel->button(kReplayLast), Qt::LeftButton);
      spin(10);
      *hidden_otherwise = inkNear(shown(v), mid) == 0;
      setShowIntermediate(panel, true);
      *shows_when_asked = inkNear(shown(v), mid) > 0;
      setShowIntermediate(panel, false);
    });
  };
  bool shows = false, hidden = false;
  QString last_step;
  ASSERT_TRUE(replay(view, [&](NSReplayConstrController* panel) {
    QTest::mouseClick(panel->button(kReplayLast), Qt::LeftButton);
    spin(10);
    last_step = stepText(panel);
    hidden = inkNear(shown(view), mid) == 0;
    setShowIntermediate(panel, true);
    shows = inkNear(shown(view), mid) > 0;
    // Stepping back from the end walks through the hidden steps too.
    setShowIntermediate(panel, false);
  }));
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shows) << "Show intermediate objects shows no hidden step";
  // The text's step: what the text shows, not its marker.
  EXPECT_FALSE(last_step.contains(QLatin1Char('$'))) << last_step.toStdString();
  EXPECT_TRUE(last_step.startsWith(kp_qstring(value.substr(0, 4).c_str()))) << last_step.toStdString();
  EXPECT_TRUE(last_step.endsWith(kp_qstring(kernel_string(728)))) << last_step.toStdString();
  EXPECT_FALSE(replay_shows_macro_internals);

  // Saved and opened again.
  const QString path = dir.filePath(QStringLiteral("centred.fig"));
  KPFigureView* reopened = savedAndReopened(fig, QStringLiteral("centred.fig"));
  ASSERT_NE(reopened, nullptr);
  shows = hidden = false;
  ASSERT_TRUE(hiddenStepShows(reopened, &shows, &hidden));
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shows) << "not in the figure opened again";

  // Protected by a password: a wrong one keeps the steps hidden and the box
  // unticked, the right one shows them.
  closeAll();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray bytes = file.readAll();
  file.close();
  const int resolution = bytes.indexOf("Resolution:");
  ASSERT_GE(resolution, 0);
  bytes.insert(bytes.indexOf("\r\n", resolution) + 2, "Password:secret\r\n");
  const QString protected_path = dir.filePath(QStringLiteral("protected.fig"));
  QFile out(protected_path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
  out.close();
  KPDocument* locked = KPDocument::openDocument(protected_path);
  ASSERT_NE(locked, nullptr);
  ASSERT_TRUE(waitForView(locked->figureView()));
  ASSERT_NE(locked->figureView()->info()->password, nullptr);
  std::vector<std::string> asked;
  bool give = false;
  KPMacroDefWindow::setPasswordResponder([&](const char* password) {
    asked.emplace_back(password);
    return give;
  });
  bool ticked = true;
  ASSERT_TRUE(replay(locked->figureView(), [&](NSReplayConstrController* panel) {
    QTest::mouseClick(panel->button(kReplayLast), Qt::LeftButton);
    setShowIntermediate(panel, true);
    ticked = child_with_id<QCheckBox>(panel, kReplayInterim)->isChecked();
    shows = inkNear(shown(locked->figureView()), mid) > 0;
  }));
  EXPECT_EQ(asked, std::vector<std::string>{"secret"});
  EXPECT_FALSE(ticked);
  EXPECT_FALSE(shows);
  give = true;
  shows = hidden = false;
  ASSERT_TRUE(hiddenStepShows(locked->figureView(), &shows, &hidden));
  EXPECT_TRUE(shows) << "not in the protected figure after its password";
}

// Each step names the step's own parents: a named one by the first eight
// characters of its name, an unnamed one by its kind and " _". An object a
// macro built stands on the macro's workings, not on what the macro was
// applied to. The steps come from a figure drawn with the tools and from
// the same figure saved and opened again.
TEST_F(EndToEndReplay, AStepNamesItsOwnParents) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  kelvo_win_info* fig = view->info();
  const QPoint named_at(100, 100), unnamed_at(300, 200), origin(400, 300);
  chooseTool(view, &classe_point);
  click(view, named_at);
  click(view, unnamed_at);
  chooseTool(view, nullptr);
  // Letters typed on the selected first point name it.
  click(view, named_at);
  QTest::keyClicks(view, "longname12");
  spin(20);
  click(view, QPoint(20, 20));
  const std::vector<object*> pts = objectsOf(fig, &classe_point);
  ASSERT_GE(pts.size(), 2u);
  object* named = pts[pts.size() - 2];
  object* unnamed = pts[pts.size() - 1];
  ASSERT_NE(named->te, nullptr);
  ASSERT_STREQ(named->te->text, "longname12");
  pickFromPalette(&classe_segment);
  click(view, named_at);
  click(view, unnamed_at);
  pickFromPalette(&classe_axe);
  click(view, origin);
  click(view, origin + QPoint(80, 0));
  click(view, origin + QPoint(0, -80));
  pickFromPalette(&classe_symetriquedr);
  click(view, unnamed_at);
  click(view, origin + QPoint(150, 0));
  pickFromPalette(kPointerTool);
  ASSERT_EQ(objectsOf(fig, &classe_symetriquedr).size(), 1u);
  construct_class* centred = hiddenCentreMacro();
  ASSERT_NE(centred, nullptr);
  // The macro applied to the named point first: its circle stands on the
  // hidden midpoint and that point.
  applyMacro(fig, centred, named, unnamed);

  const auto name = [](const construct_class* c) {
    return kp_qstring(c->name && *c->name ? c->name : c->english_name).toStdString();
  };
  const std::string first = kp_qstring(kernel_string(727)).toStdString();
  const std::string last = kp_qstring(kernel_string(728)).toStdString();
  const std::vector<std::string> expected = {
      "long...:" + name(&classe_point) + " " + first,
      name(&classe_point) + " ",
      name(&classe_segment) + " longname..., point _",
      name(&classe_point) + " ",
      name(&classe_axe) + " point _",
      name(&classe_symetriquedr) + " point _, coordinate system _",
      name(centred) + " point _, longname... " + last,
  };
  const auto steps = [&](KPFigureView* v) {
    std::vector<std::string> seen;
    EXPECT_TRUE(replay(v, [&](NSReplayConstrController* panel) {
      for (size_t k = 0; k < 2 * expected.size(); ++k) {
        const std::string text = stepText(panel).toStdString();
        if (!seen.empty() && seen.back() == text) break;
        seen.push_back(text);
        QTest::mouseClick(panel->button(kReplayNext), Qt::LeftButton);
        spin(10);
      }
    }));
    return seen;
  };
  EXPECT_EQ(steps(view), expected);

  // Saved and opened again.
  KPFigureView* reopened = savedAndReopened(fig, QStringLiteral("parents.fig"));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(steps(reopened), expected);
}

// A long step is shown whole: the panel widens for it, within the screen,
// and the text wraps where the screen ends.
TEST_F(EndToEndReplay, ALongStepIsShownWhole) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  kelvo_win_info* fig = view->info();
  chooseTool(view, &classe_point);
  click(view, QPoint(100, 100));
  click(view, QPoint(300, 200));
  chooseTool(view, nullptr);
  // A macro with a long name, and one with a name longer than any screen.
  for (int words : {8, 20}) {
    std::string name = "Circle";
    for (int k = 0; k < words; ++k) name += " about the middle";
    const std::string text = name + ", Ce" + std::to_string(words) +
                             "\r\nMth: 0\r\nCN:2, ON:2, FN:1, PO:1\r\nCT:\r\n"
                             "point, CS 0, default settings, \r\npoint, CS 0, default settings, \r\n"
                             "Const:\r\n"
                             "Mid, Mth:0, 0, CN:2, VN:1, Const: 1 2, default settings, \r\n"
                             "Cir, Mth:1, 1, CN:2, VN:2, Const: 3 " +
                             // Through the first point, then the second: two macros, not one.
                             (words < 10 ? "1" : "2") + ", default settings, \r\n";
    ASSERT_GT(txt_load_used_macro(text.c_str(), 0), 0) << macro_text_error();
    construct_class* macro = nullptr;
    for (construct_class** c = class_list; c && *c; ++c) {
      const char* short_name = (*c)->short_name;
      if (short_name && *short_name == 1) ++short_name;  // a name the user gave
      if (short_name && std::string(short_name) == "Ce" + std::to_string(words)) macro = *c;
    }
    ASSERT_NE(macro, nullptr);
    name = macro->name;
    const std::vector<object*> pts = objectsOf(fig, &classe_point);
    applyMacro(fig, macro, pts[pts.size() - 2], pts[pts.size() - 1]);

    QString step;
    bool whole = false, on_screen = false, same_place = true;
    ASSERT_TRUE(replay(view, [&](NSReplayConstrController* panel) {
      const QPoint next = panel->button(kReplayNext)->mapToGlobal(QPoint(0, 0));
      QTest::mouseClick(panel->button(kReplayLast), Qt::LeftButton);
      spin(50);
      QLabel* label = child_with_id<QLabel>(panel, kReplayStepText);
      step = label->text();
      const QFontMetrics metrics(label->font());
      const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 100000),
                                                Qt::TextWordWrap | label->alignment(), step);
      whole = label->isVisible() && needed.width() <= label->width() && needed.height() <= label->height();
      const QRect screen = panel->screen()->availableGeometry();
      on_screen = screen.contains(panel->geometry());
      // The step buttons stay under the pointer from one step to the next.
      same_place = panel->button(kReplayNext)->mapToGlobal(QPoint(0, 0)).y() == next.y();
    }));
    EXPECT_TRUE(step.startsWith(kp_qstring(name.substr(0, 30).c_str()))) << step.toStdString();
    EXPECT_GT(step.size(), 120) << step.toStdString();
    EXPECT_TRUE(whole) << words << " words: " << step.toStdString();
    EXPECT_TRUE(on_screen) << words << " words";
    EXPECT_TRUE(same_place) << words << " words";
  }
}

// A step reads well whatever its class and whatever the kind of its
// unnamed parents: for every class and every kind of object (the program's
// table of types, the intersection set and the button with them), each
// parent listed reads as its kind then " _", with no doubled blank, and no
// word of the list is said twice in a row. A line and a ray are pointed at first, as a
// user does, so that their types carry the name a hit gives them.
TEST_F(EndToEndReplay, AStepReadsWellForUnnamedParentsOfEveryKind) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  pickFromPalette(&classe_droite);
  click(view, QPoint(100, 150));
  click(view, QPoint(500, 150));
  pickFromPalette(&classe_demidroite);
  click(view, QPoint(100, 420));
  click(view, QPoint(500, 420));
  pickFromPalette(kPointerTool);
  for (QPoint over : {QPoint(300, 150), QPoint(300, 420)}) {
    moveTo(view, over + QPoint(1, 0));
    moveTo(view, over);
  }
  ASSERT_EQ(std::string(type_line.name), "this line");

  std::vector<type*> kinds(type_slots, type_slots + kTypeTableSize);
  kinds.push_back(&type_interset);
  kinds.push_back(&type_button);
  for (construct_class** c = class_list; c && *c; ++c) {
    for (type* kind : kinds) {
      // Each parent is also an intersection set of two of the kind: an
      // intersection point's step lists the parents of its set.
      object grand[2] = {};
      grand[0].otype = grand[1].otype = kind;
      object* crossed[2] = {&grand[0], &grand[1]};
      object parents[2] = {};
      for (object& p : parents) {
        p.otype = kind;
        p.classe = &classe_interset;
        p.parents = crossed;
        p.nbparents = 2;
      }
      object* listed[2] = {&parents[0], &parents[1]};
      object step{};
      step.classe = *c;
      step.otype = (*c)->ctype;
      step.parents = listed;
      step.nbparents = 2;
      step.num = 10;
      step.next = &step;  // neither the first step nor the last
      const std::string text = describe_replay_step(&step, false);
      const std::string where = kp_qstring((*c)->name).toStdString() + " on two " + kind->english_name + ": \"" + text + "\"";
      EXPECT_EQ(text.find("  "), std::string::npos) << where;
      for (size_t at = text.find('_'); at != std::string::npos; at = text.find('_', at + 1))
        EXPECT_TRUE(at >= 2 && text[at - 1] == ' ' && std::isalpha(static_cast<unsigned char>(text[at - 2])))
            << "a name without its kind: " << where;
      // The parents, after the construction's name (an intersection
      // point's, its set's).
      const construct_class* named = *c == &classe_ptint ? &classe_interset : *c;
      const std::string construction =
          kp_qstring(named->name && *named->name ? named->name : named->english_name).toStdString();
      ASSERT_EQ(text.rfind(construction, 0), 0u) << where;
      std::string previous, word;
      for (const char ch : text.substr(construction.size()) + ' ') {
        if (ch != ' ' && ch != ',') {
          word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          continue;
        }
        if (word.empty()) continue;
        EXPECT_NE(word, previous) << where;
        previous = std::exchange(word, std::string());
      }
    }
  }
}

}  // namespace
