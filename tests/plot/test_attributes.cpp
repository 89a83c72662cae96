// Drawing attributes (what reaches the device, read back through PGPLOT's
// queries) and the axis selection and axis attributes.
#include <cpgplot.h>
#include <gtest/gtest.h>

// giza.h declares its C functions without C linkage for C++.
extern "C" {
#include <giza.h>
}

#include <cmath>

#include "tests/plot/page_fixture.hpp"

using namespace plot;
using plot_test::plot_page_test;

namespace {

struct device_state {
  int ci = -1, lw = -1, ls = -1, fs = -1, clip = -1;
  float ch = -1;
};

// The line width in PGPLOT's unit (0.005 inch) from giza's (0.25 mm).
int pgplot_line_width() {
  double giza_lw = 0;
  giza_get_line_width(&giza_lw);
  return static_cast<int>(std::lround(giza_lw * 0.25 / (0.005 * 25.4)));
}

device_state query_device() {
  device_state d;
  cpgqci(&d.ci);
  d.lw = pgplot_line_width();
  cpgqls(&d.ls);
  cpgqfs(&d.fs);
  cpgqch(&d.ch);
  cpgqclp(&d.clip);
  return d;
}

class AttributesTest : public plot_page_test {
 protected:
  void SetUp() override {
    plot_page_test::SetUp();
    open_ps();
  }
};

TEST_F(AttributesTest, LineStylesReachTheDevice) {
  qp_set_line_attrib("GRID", 2, "blue", "dashed", true);
  auto d = query_device();
  EXPECT_EQ(d.ci, 4);
  EXPECT_EQ(d.lw, 2);
  EXPECT_EQ(d.ls, 2);
  EXPECT_EQ(d.clip, 1);
  EXPECT_EQ(qp_com->grid_line.color, "blue");
  // No argument: the STD style and the current clip flag are sent again.
  qp_set_line_attrib();
  d = query_device();
  EXPECT_EQ(d.ci, 1);
  EXPECT_EQ(d.lw, 3);
  EXPECT_EQ(d.ls, 1);
  EXPECT_EQ(d.clip, 1);
  // "PLOT   " with trailing blanks is PLOT; a whole record through qp_set_line.
  qp_set_line("PLOT   ", qp_line_struct{5, "red", "dotted"});
  d = query_device();
  EXPECT_EQ(d.ci, 2);
  EXPECT_EQ(d.lw, 5);
  EXPECT_EQ(d.ls, 4);
  // giza's own numbers for PGPLOT's dash-dot and dash-dot-dot-dot patterns.
  qp_set_line_attrib("PLOT", std::nullopt, std::nullopt, "dash_dot");
  EXPECT_EQ(query_device().ls, 5);
  qp_set_line_attrib("PLOT", std::nullopt, std::nullopt, "dash_dot3");
  EXPECT_EQ(query_device().ls, 6);
  qp_set_line_attrib("PLOT", std::nullopt, std::nullopt, "dotted");
  qp_line_struct got;
  qp_get_line_attrib("PLOT", got);
  EXPECT_EQ(got.width, 5);
  EXPECT_EQ(got.pattern, "dotted");
}

TEST_F(AttributesTest, UnknownStyleNamesAreFatal) {
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { qp_set_line_attrib("std"); }, "qp_set_line_attrib:\n    UNKNOWN LINE \"STYLE\": std\n"},
      {[] { qp_set_line("Plot", qp_line_struct{}); }, "qp_set_line:\n    UNKNOWN LINE \"WHO\": Plot\n"},
      {[] {
         qp_line_struct l;
         qp_get_line_attrib("legend", l);
       },
       "qp_get_line_attrib:\n    UNKNOWN LINE \"STYLE\": legend\n"},
      {[] { qp_set_text_attrib("legend  "); }, "qp_set_text_attrib:\n    BAD \"WHO\": \"legend\"\n"},
      {[] { qp_get_text_attrib("TITLE"); }, "qp_set_text_attrib:\n    BAD \"WHO\": \"TITLE\"\n"},
      {[] {
         qp_axis_struct* a = nullptr;
         qp_pointer_to_axis("x", a);
       },
       "qp_pointer_to_axis:\n    INVALID AXIS: x\n"},
      {[] { qp_set_axis("Z", {.a_min = 1}); }, "qp_pointer_to_axis:\n    INVALID AXIS: Z\n"},
  };
  for (const auto& [body, msg] : cases) {
    const auto r = test_support::run_child(body);
    EXPECT_NE(r.exit_code, 0) << msg;
    EXPECT_NE(r.out.find("[FATAL | "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(msg), std::string::npos) << r.out;
  }
}

TEST_F(AttributesTest, TextStyles) {
  const float factor = pg_com->qp_to_pg_text_height_factor;
  qp_com->text_scale = 2;
  qp_set_line_width_basic(7);
  qp_set_text_attrib("AXIS_LABEL");
  auto d = query_device();
  // 30 points (15 at text scale 2), at the 0.7 that makes giza's glyphs as
  // tall as PGPLOT's.
  EXPECT_FLOAT_EQ(d.ch, static_cast<float>(15 * 2 * factor) * 0.7f);
  EXPECT_EQ(d.ci, 1);
  EXPECT_EQ(d.lw, 1);
  EXPECT_EQ(qp_com->this_text.height, 15);

  // The background belongs to every style.
  qp_set_text_attrib("TEXT", std::nullopt, std::nullopt, "yellow", std::nullopt, 0.8);
  std::string bg, color(4, ' ');
  double spacing = 0;
  qp_get_text_attrib("LEGEND", nullptr, &color, &bg, nullptr, &spacing);
  EXPECT_EQ(bg, "yellow          ");
  EXPECT_EQ(color, "blac");  // filled like an assignment to a 4-character text
  EXPECT_EQ(spacing, 0.8);
  int bci = -5;
  cpgqtbg(&bci);
  EXPECT_EQ(bci, 7);

  // Setting the main title's height makes it the current style.
  qp_set_text_attrib("MAIN_TITLE", 30, "green");
  EXPECT_EQ(qp_com->this_text.height, 30);
  EXPECT_EQ(qp_com->this_text.color, "green");
  d = query_device();
  EXPECT_EQ(d.ci, 3);
}

TEST_F(AttributesTest, SymbolStyle) {
  const float factor = pg_com->qp_to_pg_text_height_factor;
  qp_set_symbol_attrib("plus", 10, "red");
  auto d = query_device();
  EXPECT_EQ(d.ci, 2);
  EXPECT_EQ(d.fs, 1);
  EXPECT_EQ(d.lw, 3);
  EXPECT_FLOAT_EQ(d.ch, 10 * factor);
  // Only the clip flag given: the whole symbol style is sent again.
  cpgsci(5);
  cpgslw(9);
  qp_set_symbol_attrib(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
  d = query_device();
  EXPECT_EQ(d.clip, 1);
  EXPECT_EQ(d.ci, 2);
  EXPECT_EQ(d.lw, 3);
  // A 20-character colour name is cut to 16: the cut name's code (none: Black).
  qp_set_symbol_attrib(std::nullopt, std::nullopt, "reddish_purple_xyz");
  EXPECT_EQ(qp_com->symbol.color.view(), "reddish_purple_x");
  EXPECT_EQ(query_device().ci, 1);
  // A whole record reaches the device only at the next attribute call.
  qp_symbol_struct s;
  s.color = "blue";
  qp_set_symbol(s);
  EXPECT_EQ(query_device().ci, 1);
  qp_set_symbol_attrib();
  EXPECT_EQ(query_device().ci, 4);
  qp_symbol_struct back;
  qp_get_symbol_attrib(back);
  EXPECT_EQ(back.color, "blue");
}

TEST_F(AttributesTest, ArrowStyleIsOnlyStored) {
  qp_set_line_attrib("STD");
  const auto before = query_device();
  qp_set_arrow_attrib("red", 2, "Outline", 45, 0.5);
  const auto after = query_device();
  EXPECT_EQ(before.ci, after.ci);
  EXPECT_EQ(before.ch, after.ch);
  qp_arrow_struct a;
  qp_get_arrow_attrib(a);
  EXPECT_EQ(a.head_type, "Outline");
  EXPECT_EQ(a.head_angle, 45);
  qp_set_arrow(qp_arrow_struct{});
  qp_get_arrow_attrib(a);
  EXPECT_EQ(a.color, "black");
}

TEST_F(AttributesTest, AxisSelection) {
  qp_axis_struct* a = nullptr;
  qp_use_axis("X2");
  qp_pointer_to_axis("XX", a);
  EXPECT_EQ(a, &qp_com->plot.x2);
  EXPECT_FALSE(qp_com->plot.x_is_active_axis);
  qp_use_axis("X");
  qp_pointer_to_axis("XX ", a);
  EXPECT_EQ(a, &qp_com->plot.x);
  // "XX" is refused (not fatal) and the valid y still applies.
  const auto r = test_support::run_child([] {
    qp_use_axis("XX", "Y2");
    std::cout << (qp_com->plot.xx == &qp_com->plot.x) << (qp_com->plot.yy == &qp_com->plot.y2) << "\n";
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("[ERROR | "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("] qp_use_axi:\n    BAD \"X\": XX\n11\n"), std::string::npos) << r.out;
}

struct set_axis_case {
  std::string name;
  qp_set_axis_args args;
  double tick_min, tick_max, dtick;
};

TEST_F(AttributesTest, SetAxisTickRule) {
  const set_axis_case cases[] = {
      {"X", {.a_min = 0, .a_max = 10, .div = 4}, 0, 10, 2.5},
      {"X", {.a_min = 0, .a_max = 10, .div = 0}, 0, 10, 10},
      {"Y", {.a_min = 1, .a_max = 1000, .ax_type = "LOG"}, 1, 1000, 10},
      {"X", {.a_min = 0, .tick_min = 1}, 0, 10, 2},  // the tick rule wins
      {"X", {.tick_min = 1, .tick_max = 9, .dtick = 2}, 1, 9, 2},
      {"X", {.a_min = 2, .tick_min = 1, .tick_max = 9, .dtick = 3, .set_ticks = false}, 1, 9, 3},
  };
  for (const auto& c : cases) {
    qp_save_state(false);
    qp_set_axis(c.name, c.args);
    qp_axis_struct* a = nullptr;
    qp_pointer_to_axis(c.name, a);
    EXPECT_DOUBLE_EQ(a->tick_min, c.tick_min) << c.name;
    EXPECT_DOUBLE_EQ(a->tick_max, c.tick_max) << c.name;
    EXPECT_DOUBLE_EQ(a->dtick, c.dtick) << c.name;
    qp_restore_state();
  }
  // set_ticks alone copies the current limits and recomputes the spacing.
  qp_com->plot.x.min = -2;
  qp_com->plot.x.max = 8;
  qp_set_axis("X", {.set_ticks = true});
  EXPECT_EQ(qp_com->plot.x.tick_min, -2);
  EXPECT_EQ(qp_com->plot.x.dtick, 2);
}

TEST_F(AttributesTest, SetAxisFieldsAndMirrors) {
  qp_set_axis("X2", {.a_max = 5});
  EXPECT_FALSE(qp_com->plot.x2_mirrors_x);
  qp_set_axis("Y2", {.a_min = 1, .mirror = true});
  EXPECT_TRUE(qp_com->plot.y2_mirrors_y);
  qp_set_axis("X", {.minor_div = 3, .minor_div_max = 5});
  EXPECT_EQ(qp_com->plot.x.minor_div, 0);
  EXPECT_EQ(qp_com->plot.x.minor_div_max, 5);

  qp_axis_struct whole;
  whole.label = "replaced";
  qp_set_axis("Y", {.places = 2, .label = "gain", .axis = whole});
  EXPECT_EQ(qp_com->plot.y.label, "gain");
  EXPECT_EQ(qp_com->plot.y.places, 2);

  double a_max = 0;
  int places = 0;
  bool mirror = true;
  std::string label, type;
  qp_get_axis_attrib("X2", {.a_max = &a_max, .label = &label, .mirror = &mirror, .ax_type = &type});
  EXPECT_EQ(a_max, 5);
  EXPECT_FALSE(mirror);
  EXPECT_EQ(label, std::string(80, ' '));
  EXPECT_EQ(type, "LINEAR          ");
  qp_get_axis_attrib("YY", {.places = &places, .mirror = &mirror});
  EXPECT_EQ(places, 2);
  EXPECT_TRUE(mirror);
}

}  // namespace
