/*
 * Tests the formula compiler and evaluator through a fixture that makes a calculation with three
 * parent objects the current calculation, though only two of them are counted as its parents.
 * compile() passes the text to compile_formula and then takes over formula_program, so the fixture
 * alone frees each program. evaluate() points the evaluator's globals at that kept program and
 * reads the result from the calculation's first value. Message boxes go to a responder that
 * records each message and returns answer_, so the unit questions can be checked without a user.
 * SetUp changes the pixel length, the current calculation and the question switch, and TearDown
 * restores each of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/measure/formula.h"
#include "kernel/measure/unit_factor.h"
#include "kernel/model/figure.h"
#include "kernel/model/memory.h"
#include "kernel/model/units.h"
#include "platform/kp_dialog.h"

namespace {

// A calculation with up to three number parents whose values the tests set.
class Formula : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests set 38 pixels per unit so that unit results are exact multiples of l(); the saved
    // value is put back in TearDown.
    saved_length_ = pixels_per_unit;
    pixels_per_unit = 38;
    // Each parent owns one value slot in parent_value_, and the tests write their values to its
    // info.rayon.
    for (int i = 0; i < 3; ++i) {
      parent_[i] = object{};
      parent_value_[i] = valeur{};
      parent_[i].valeurs = &parent_value_[i];
      parent_[i].nbvaleurs = 1;
      parents_[i] = &parent_[i];
    }
    calc_ = object{};
    calc_.parents = parents_;
    // Only two parents are counted, so "#3" is outside the calculation even though a third object
    // exists.
    calc_.nbparents = 2;
    calc_.valeurs = &calc_value_;
    calc_.nbvaleurs = 1;
    // References like "#1" are resolved against current_calculation; nullptr makes every reference
    // fail.
    current_calculation = &calc_;
    // 0 lets the unit checks ask their questions through the responder installed below.
    formula_questions_off = 0;
    // The returned number stands for the button pressed: the tests use 0 for OK or Yes, 2 for
    // Cancel and -1 for a box closed without OK.
    KPDialog::setMessageBoxResponder([this](const KPMessageBoxRequest& r) {
      boxes_.push_back(r.message);
      return answer_;
    });
  }
  void TearDown() override {
    // The responder captures this, so it is removed before the fixture is destroyed.
    KPDialog::setMessageBoxResponder(nullptr);
    current_calculation = nullptr;
    formula_questions_off = 0;
    pixels_per_unit = saved_length_;
    free_program();
  }

  void free_program() { GlobalFreeAndNull(&program_); }

  // Compiles and keeps the program; the result code.
  int compile(std::string text, uint16_t* position = nullptr) {
    // Freeing first lets one test compile many texts without keeping earlier programs.
    free_program();
    uint16_t where = 0;
    // where receives the offset of the first unreadable character when compilation fails.
    const int code = compile_formula(text.data(), &where);
    if (position) *position = where;
    // The program is taken out of the global so that free_program is the only place it is
    // released.
    program_ = formula_program;
    formula_program = nullptr;
    return code;
  }

  // Runs the kept program; 0 with the value in *value.
  int evaluate(double* value) {
    // The evaluator reads its program and cell index from these globals; resetting them and
    // formula_error makes each run start at cell 0 with no code left from an earlier run.
    formula_code = program_;
    formula_cell_index = 0;
    formula_error = 0;
    const int r = evaluate_compiled_formula();
    *value = calc_.valeurs[0].info.rayon;
    // A failure that set formula_error reports that specific code (3 for a division by zero, for
    // example); otherwise the evaluator's own return is passed through.
    return r != 0 && formula_error != 0 ? formula_error : r;
  }

  // Compiles and evaluates; the code of whichever failed, else 0.
  int run(const std::string& text, double* value) {
    // Compilation can fail with -1 or with a domain code found while folding constants; in either
    // case nothing is evaluated.
    const int code = compile(text);
    if (code != 0) return code;
    return evaluate(value);
  }

  // The pixel length of one centimetre: "2cm + 3mm" is expected to be 2 * 38 + 0.3 * 38 = 87.4
  // pixels.
  double l() const { return pixels_per_unit; }

  object parent_[3];
  valeur parent_value_[3];
  // Passed as calc_.parents; a test sets one slot to nullptr to check that an empty parent is
  // refused.
  object* parents_[3];
  object calc_;
  // The calculation's only value; the evaluator writes its result to info.rayon.
  valeur calc_value_{};
  formula_cell* program_ = nullptr;
  std::vector<std::string> boxes_;
  // The button index the responder returns for every message box.
  int answer_ = 0;
  double saved_length_ = 0;
};

TEST_F(Formula, ExampleTableCompilesToTheStatedProgramsAndValues) {
  // Empty text fails, while a lone newline compiles to a one-cell program that only ends.
  EXPECT_EQ(compile(""), -1);
  ASSERT_EQ(compile("\n"), 0);
  EXPECT_EQ(program_[0].kind, kCellEnd);
  EXPECT_EQ(formula_program_length, 1);

  // Constant operations are folded during compilation, so "2+3" becomes a single number cell
  // holding 5.
  ASSERT_EQ(compile("2+3"), 0);
  EXPECT_EQ(program_[0].kind, kCellNumber);
  EXPECT_EQ(program_[0].number, 5);
  EXPECT_EQ(program_[1].kind, kCellEnd);

  // A variable stops folding and the cells come out in postfix order: variable, number, then the
  // operator. The reference is numbered from 1 and points at the first parent object.
  ASSERT_EQ(compile("#1+2"), 0);
  EXPECT_EQ(program_[0].kind, kCellVariable);
  EXPECT_EQ(program_[0].ref, 1);
  EXPECT_EQ(program_[0].obj, &parent_[0]);
  EXPECT_EQ(program_[1].kind, kCellNumber);
  EXPECT_EQ(program_[2].kind, kCellOperator);
  EXPECT_EQ(program_[2].op, '+');
  EXPECT_EQ(program_[3].kind, kCellEnd);

  struct Case {
    const char* text;
    int code;
    double value;
  };
  // The cases fix precedence and associativity: a leading sign binds below the power (-2^2 = -4),
  // powers group from the right (2^3^2 = 2^9 = 512), and subtraction and division group from the
  // left (8-2-1 = 5). Function names are case-sensitive in places ("Log" is accepted, "Log10" is
  // not), and text after a line break that follows content is not read.
  const Case cases[] = {
      {"--3", 0, 3},         {"2*-3", 0, -6},        {"-2^2", 0, -4},         {"2^3^2", 0, 512},
      {"2--3", 0, 5},        {"2^-2", 0, 0.25},      {"8-2-1", 0, 5},         {"12/3/2", 0, 2},
      {"log(100)", 0, 2},    {"ln(1)", 0, 0},        {"log10(100)", 0, 2},    {"lg(1000)", 0, 3},
      {"Log(1)", 0, 0},      {"3.5.2", -1, 0},       {"min(3.5)", 0, 3},      {"max(3.5)", 0, 5},
      {"#1/0", 3, 0},        {"(-8)^#1", 4, 0},      {"Log10(2)", -1, 0},     {"min(2,2)", 0, 2},
      {"max(2,7)", 0, 7},    {"rand(1,1)", 0, 1},    {"2\xF6" "4", 0, 0.5},   {"6:4", 0, 1.5},
      {"pi", 0, std::numbers::pi}, {"\xE3", 0, std::numbers::pi}, {"1e3+2E-1", 0, 1000.2},
      {".5+5.", 0, 5.5},     {"sqrt(16)+Rac(9)", 0, 7}, {"abs(-2)*sqr(3)", 0, 18}, {"2+3\nnot read", 0, 5},
      {"\n\n4", 0, 4},       {"4294967296+1", 0, 4294967297.0}, {"round(-2.5)", 0, -2}, {"sign(0)", 0, 0},
      {"sign(-3)", 0, -1},   {"floor(2.7)+ceil(2.1)", 0, 5}, {"exp(0)", 0, 1}, {"atan(1)*4", 0, std::numbers::pi},
      {"2^", -1, 0},         {"(2", -1, 0},          {"2)", -1, 0},           {"sin 2", -1, 0},
      {"e5", -1, 0},         {"2e", -1, 0},          {"rand(2)", -1, 0},      {"min(#1)", -1, 0},
  };
  // #1 = 0.5 for the cases that use it: "#1/0" fails with 3 and "(-8)^#1", a negative base with a
  // fractional power, fails with 4.
  parent_value_[0].info.rayon = 0.5;
  for (const Case& c : cases) {
    // NAN makes a case fail its value check if its result is never written.
    double v = NAN;
    EXPECT_EQ(run(c.text, &v), c.code) << c.text;
    if (c.code == 0) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }

  uint16_t position = 0;
  // The position is 0-based, so 4 points at the x.
  EXPECT_EQ(compile("2 + x", &position), -1);
  EXPECT_EQ(position, 4);
  EXPECT_EQ(formula_valid, 0);
  // Dividing by a literal zero is reported at compile time with 3, even though #1 is only known
  // when evaluating.
  EXPECT_EQ(compile("#1/0", &position), 3);
}

TEST_F(Formula, EvaluationFollowsTheArithmeticRules) {
  double v = NAN;
  // Exact cancellation, folded and evaluated.
  EXPECT_EQ(run("0.1+0.2-0.3", &v), 0);
  EXPECT_EQ(v, 0.0);
  parent_value_[0].info.rayon = 0.1;
  EXPECT_EQ(run("#1+0.2-0.3", &v), 0);
  EXPECT_EQ(v, 0.0);

  // A negative base with a fractional power gives 4, and a zero base with a power of zero or less
  // gives 5; an integer power of a negative base is still computed.
  EXPECT_EQ(run("(-8)^(1/3)", &v), 4);
  EXPECT_EQ(run("(-8)^3", &v), 0);
  EXPECT_EQ(v, -512);
  EXPECT_EQ(run("0^-1", &v), 5);
  EXPECT_EQ(run("0^0", &v), 5);
  EXPECT_EQ(run("0^0.5", &v), 0);
  EXPECT_EQ(v, 0);
  parent_value_[0].info.rayon = 0;
  // With a zero base taken from a variable, a fractional power reports 4 at evaluation, while the
  // literal "0^0.5" folds to 0.
  EXPECT_EQ(run("#1^0.5", &v), 4);
  EXPECT_EQ(run("#1^-1", &v), 5);
  parent_value_[0].info.rayon = -8;
  EXPECT_EQ(run("#1^3", &v), 0);
  EXPECT_EQ(v, -512);

  // argth at exactly 1 or -1 gives an infinite value instead of an error; outside [-1, 1] it gives
  // 10, like asin and acos out of their domain.
  EXPECT_EQ(run("argth(1)", &v), 0);
  EXPECT_EQ(v, HUGE_VAL);
  EXPECT_EQ(run("argth(-1)", &v), 0);
  EXPECT_EQ(v, -HUGE_VAL);
  EXPECT_EQ(run("argth(2)", &v), 10);
  EXPECT_EQ(run("asin(1.5)", &v), 10);
  EXPECT_EQ(run("acos(-2)", &v), 10);
  EXPECT_EQ(run("sqrt(-1)", &v), 6);
  EXPECT_EQ(run("ln(-1)", &v), 7);
  EXPECT_EQ(run("argch(1)", &v), 8);
  EXPECT_EQ(run("argch(2)", &v), 0);
  EXPECT_DOUBLE_EQ(v, std::acosh(2.0));
  EXPECT_EQ(run("infini", &v), 0);
  EXPECT_EQ(v, HUGE_VAL);

  // The same domains at evaluation: logarithms report 6 there; argch
  // below -1 reports 8 instead of a value that is not a number.
  struct Case {
    const char* text;
    double x;
    int code;
  };
  // Each case puts its x into #1, so the domain is tested at evaluation and not at folding;
  // argth(1) and ln(0) give no error code.
  const Case at_evaluation[] = {{"sqrt(#1)", -1, 6}, {"ln(#1)", -1, 6},    {"log(#1)", -2, 6},
                                {"asin(#1)", 2, 10}, {"argth(#1)", 2, 10}, {"argch(#1)", 0.5, 8},
                                {"argch(#1)", -2, 8}, {"argth(#1)", 1, 0},  {"ln(#1)", 0, 0}};
  for (const Case& c : at_evaluation) {
    parent_value_[0].info.rayon = c.x;
    EXPECT_EQ(run(c.text, &v), c.code) << c.text << " at " << c.x;
  }

  // Bounds given in either order draw a value between them: 200 draws of rand(5,2) all fall in [2,
  // 5].
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(run("rand(5,2)", &v), 0);
    EXPECT_GE(v, 2);
    EXPECT_LE(v, 5);
  }
  parent_value_[0].info.rayon = 5;
  parent_value_[1].info.rayon = 2;
  ASSERT_EQ(run("rand(#1,#2)", &v), 0);
  EXPECT_GE(v, 2);
  EXPECT_LE(v, 5);
  // With no arguments rand draws from [0, 1).
  ASSERT_EQ(run("rand()", &v), 0);
  EXPECT_GE(v, 0);
  EXPECT_LT(v, 1);

  // A failing evaluation keeps the previous result.
  parent_value_[0].info.rayon = 6;
  parent_value_[1].info.rayon = 3;
  // Compiled once, then evaluated again after each change to the parents.
  ASSERT_EQ(compile("#1 / #2"), 0);
  ASSERT_EQ(evaluate(&v), 0);
  EXPECT_EQ(v, 2);
  parent_value_[1].info.rayon = 0;
  // 6/0 fails with 3 and the calculation keeps its earlier 6/3 = 2.
  EXPECT_EQ(evaluate(&v), 3);
  EXPECT_EQ(calc_value_.info.rayon, 2);
  // A parent's new value is read afresh.
  parent_value_[1].info.rayon = 4;
  // 6/4 = 1.5 shows that the parents are read on every evaluation, not captured at compile time.
  ASSERT_EQ(evaluate(&v), 0);
  EXPECT_EQ(v, 1.5);
}

TEST_F(Formula, ReferencesOutsideTheParentsAreRejected) {
  double v = 0;
  // References must lie in 1..nbparents, here 1..2; a number too large for any counter is refused
  // as well.
  EXPECT_EQ(run("#0+1", &v), -1);
  EXPECT_EQ(run("#3", &v), -1);
  EXPECT_EQ(run("#99999999999999999999", &v), -1);
  // A counted parent slot that holds nullptr is refused like a missing one.
  parents_[1] = nullptr;
  EXPECT_EQ(run("#2", &v), -1);
  current_calculation = nullptr;
  EXPECT_EQ(run("#1", &v), -1);
}

TEST_F(Formula, HostileTextsFailCleanly) {
  double v = 0;
  // 100000 nested parentheses exceed the parser's bound and fail with -1.
  EXPECT_EQ(run(std::string(100000, '(') + "1" + std::string(100000, ')'), &v), -1);
  // Adjacent signs form a single run, but signs separated by spaces each count; 10000 of them
  // exceed the bound that 9000 stays within.
  EXPECT_EQ(run(std::string(50000, '-') + "1", &v), 0);  // one sign run
  std::string signs;
  for (int i = 0; i < 10000; ++i) signs += "- ";
  EXPECT_EQ(run(signs + "1", &v), -1);
  // Powers group from the right, so a chain of 5000 of them nests as deeply as parentheses do and
  // fails.
  std::string towers = "2";
  for (int i = 0; i < 5000; ++i) towers += "^1";
  EXPECT_EQ(run(towers, &v), -1);
  std::string sum = "#1";
  for (int i = 0; i < 40000; ++i) sum += "+#1";
  // 40001 references need more cells than a program may hold, while 1001 of them fit and add up to
  // 1001 with #1 = 1.
  EXPECT_EQ(run(sum, &v), -1);  // more cells than a program may hold
  std::string fine = "#1";
  for (int i = 0; i < 1000; ++i) fine += "+#1";
  parent_value_[0].info.rayon = 1;
  EXPECT_EQ(run(fine, &v), 0);
  EXPECT_EQ(v, 1001);
  // Bytes outside the grammar make compilation fail.
  EXPECT_EQ(run(std::string("1+\x01\xFF"), &v), -1);
}

TEST_F(Formula, NestingCompilesUpToTheParserStacksBound) {
  parent_value_[0].info.rayon = 2;
  auto nested = [](const std::string& open, int depth, const std::string& inner) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    // One closing parenthesis for each opener, so every text is balanced.
    return text + inner + std::string(static_cast<size_t>(depth), ')');
  };
  auto signs = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "- ";
    return text;
  };
  struct Case {
    std::string text;
    int code;
    double value;
  };
  // The bound is 9000 plain parentheses but under 10001, and between 4900 and 5001 for abs(
  // levels. 3000 levels of "(#1+" hold 3001 copies of #1, which is 3001 * 2 = 6002. An odd number
  // of signs leaves -2 and an even number leaves 2.
  const Case cases[] = {
      {nested("(", 200, "#1+1"), 0, 3},
      {nested("(", 9000, "#1"), 0, 2},
      {nested("(", 10001, "1"), -1, 0},
      {nested("abs(", 400, "-#1"), 0, 2},
      {nested("abs(", 4900, "-#1"), 0, 2},
      {nested("abs(", 5001, "1"), -1, 0},
      {signs(399) + "#1", 0, -2},
      {signs(9000) + "#1", 0, 2},
      {nested("(#1+", 3000, "#1"), 0, 6002},
      {nested("min(1,", 200, "#1"), 0, 1},
  };
  for (const Case& c : cases) {
    double v = 0;
    // Only the first 12 characters and the length are printed, because some texts are many
    // thousands of characters long.
    EXPECT_EQ(run(c.text, &v), c.code) << c.text.substr(0, 12) << " .. " << c.text.size();
    if (c.code == 0) EXPECT_EQ(v, c.value) << c.text.substr(0, 12);
  }
}

TEST_F(Formula, FoldedConstantsAreNumberCellsAndOnlyTheInfinityConstantAnInfinityCell) {
  struct Case {
    const char* text;
    int cell;  // index of the constant's cell
    uint8_t kind;
  };
  // A result that is constant throughout folds to a number cell even when it is infinite. Next to
  // a variable, the constant infini, alone or negated, becomes an infinity cell, while infini+1 is
  // folded into a number cell.
  const Case cases[] = {
      {"argth(1)", 0, kCellNumber},   {"infini", 0, kCellNumber},      {"infini*2", 0, kCellNumber},
      {"#1+argth(1)", 1, kCellNumber}, {"#1+infini", 1, kCellInfinity}, {"#1+(-infini)", 1, kCellInfinity},
      {"#1*(infini+1)", 1, kCellNumber},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(compile(c.text), 0) << c.text;
    EXPECT_EQ(program_[c.cell].kind, c.kind) << c.text;
    EXPECT_TRUE(std::isinf(program_[c.cell].number)) << c.text;
  }
}

TEST_F(Formula, TheCallersTextIsNotChanged) {
  // compile_formula takes a writable buffer; the test checks that these bytes are the same after
  // compiling.
  char text[] = "30\xF8+1\xA1";
  uint16_t position = 0;
  ASSERT_EQ(compile_formula(text, &position), 0);
  // The program was compiled outside the helper, so the global is freed directly.
  GlobalFreeAndNull(&formula_program);
  EXPECT_STREQ(text, "30\xF8+1\xA1");
}

TEST_F(Formula, UnitsFollowTheAlgebra) {
  // With questions off, the unit conversions are made without asking.
  formula_questions_off = 1;
  double v = 0;
  ASSERT_EQ(run("2cm + 3mm", &v), 0);
  EXPECT_DOUBLE_EQ(v, 2 * l() + 0.3 * l());
  EXPECT_EQ(formula_result_unit->num[kUnitLength], 1);
  EXPECT_DOUBLE_EQ(formula_result_unit->factor, l());
  // Adding lengths in different units gives the family "mix" and a result factor of one
  // centimetre.
  EXPECT_STREQ(formula_length_family, "mix");

  // A bare number takes the unit of the other operand: 2 + 3cm is 5 cm.
  ASSERT_EQ(run("2 + 3cm", &v), 0);
  EXPECT_DOUBLE_EQ(v, 5 * l());
  EXPECT_EQ(formula_result_unit->num[kUnitLength], 1);
  EXPECT_STREQ(formula_length_family, "cm");

  ASSERT_EQ(run("sqrt(4cm2)", &v), 0);
  EXPECT_DOUBLE_EQ(v, 2 * l());
  EXPECT_EQ(formula_result_unit->num[kUnitLength], 1);
  EXPECT_EQ(formula_result_unit->den[kUnitLength], 1);
  EXPECT_DOUBLE_EQ(formula_result_unit->factor, l());

  // A unit raised to the power 0 leaves a plain number with factor 1.
  ASSERT_EQ(run("5cm0", &v), 0);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(formula_result_unit->num[kUnitLength], 0);
  EXPECT_EQ(formula_result_unit->factor, 1);

  // Each unit is converted to centimetres: a mile is 160934.4 cm, an inch 2.54 cm and a foot 30.48
  // cm. Spaces and tabs may separate a number from its unit.
  ASSERT_EQ(run("1mile", &v), 0);
  EXPECT_DOUBLE_EQ(v, 160934.4 * l());
  ASSERT_EQ(run("2 inches + 1\"", &v), 0);
  EXPECT_DOUBLE_EQ(v, 3 * 2.54 * l());
  ASSERT_EQ(run("1km + 1 m + 1\tfoot", &v), 0);
  EXPECT_DOUBLE_EQ(v, (100000 + 100 + 30.48) * l());
  // 90 degrees plus 100 grads is pi/2 + pi/2 = pi in radians.
  ASSERT_EQ(run("90deg + 100gr", &v), 0);
  EXPECT_DOUBLE_EQ(v, std::numbers::pi);
  EXPECT_STREQ(formula_angle_family, "mix");
  ASSERT_EQ(run("2cm^2*3cm", &v), 0);
  EXPECT_EQ(formula_result_unit->num[kUnitLength], 3);
  EXPECT_EQ(run("2cm^23", &v), -1);  // 2cm^2 followed by the number 3

  // A variable takes its object's unit.
  parent_[0].settings.unite = (1 << 5) | 0;  // mm
  // 2 * l() pixels is 2 cm, which is 20 mm; adding 1 mm gives 21 mm, which is 2.1 cm.
  parent_value_[0].info.rayon = 2 * l();
  ASSERT_EQ(run("#1 + 1", &v), 0);
  EXPECT_DOUBLE_EQ(v, 2.1 * l());
  EXPECT_STREQ(formula_length_family, "mm");
  // Rounding works in the variable's unit: 20 mm stays 20, and 20.6 mm becomes 21 mm, which is 2.1
  // cm.
  ASSERT_EQ(run("round(#1)", &v), 0);  // rounded in millimetres
  EXPECT_DOUBLE_EQ(v, 2 * l());
  parent_value_[0].info.rayon = 2.06 * l();
  ASSERT_EQ(run("round(#1)", &v), 0);
  EXPECT_DOUBLE_EQ(v, 2.1 * l());

  // Exponents that would leave 16 bits fail instead of wrapping.
  std::string deep = "2cm";
  for (int i = 0; i < 16; ++i) deep = "sqrt(" + deep + ")";
  EXPECT_EQ(run(deep, &v), -1);
}

TEST_F(Formula, IncompatibleUnitsAreToldOnceAndReduced) {
  double v = 0;
  answer_ = 0;  // OK
  // The formula holds two incompatible sums but shows one box; after OK both are reduced to plain
  // numbers, giving 2 + 30 + (1 + 1) = 34.
  ASSERT_EQ(run("2cm + 30\xA1 + (1cm + 1rad)", &v), 0);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_DOUBLE_EQ(v, 34);
  EXPECT_TRUE(unit_is_dimensionless(*formula_result_unit));

  boxes_.clear();
  // Closing the box without OK fails the run with code 2.
  answer_ = -1;  // closed without OK
  EXPECT_EQ(run("2cm + 30\xA1", &v), 2);
  EXPECT_EQ(boxes_.size(), 1u);

  // Reductions are asked once; a refusal fails with 12.
  boxes_.clear();
  answer_ = 0;  // Yes
  // Both functions apply to lengths, yet one question covers both reductions.
  ASSERT_EQ(run("ln(2cm) + exp(1cm)", &v), 0);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_DOUBLE_EQ(v, std::log(2.0) + std::exp(1.0));
  answer_ = 2;  // Cancel
  EXPECT_EQ(run("ln(2cm)", &v), 12);

  // Without a user nothing is asked and the reductions are made.
  boxes_.clear();
  // The same formulas are reduced silently and no box is recorded.
  formula_questions_off = 1;
  ASSERT_EQ(run("2cm + 30\xA1", &v), 0);
  EXPECT_DOUBLE_EQ(v, 32);
  ASSERT_EQ(run("ln(2cm)", &v), 0);
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
