// The stack of plot states.
#include <gtest/gtest.h>

#include "support/err_exit.hpp"
#include "tests/plot/page_fixture.hpp"

using namespace plot;
using plot_test::plot_page_test;

namespace {

// Uses the page fixture, so each test starts from the fixture's state stack.
class QpStateTest : public plot_page_test {};

// Before any push, element 0 has x2 numbers on and x not active. The first push turns off the
// numbers on x2 and y2 in the new element. It also points xx and yy at that element's own x and y,
// not at element 0's.
TEST_F(QpStateTest, FirstPushPreparesTheAxes) {
  EXPECT_FALSE(qp_save_com[0].plot.x_is_active_axis);
  EXPECT_TRUE(qp_save_com[0].plot.x2.draw_numbers);
  qp_save_state(false);
  ASSERT_EQ(ix_qp_com, 1);
  ASSERT_EQ(qp_com, &qp_save_com[1]);
  EXPECT_FALSE(qp_com->plot.x2.draw_numbers);
  EXPECT_FALSE(qp_com->plot.y2.draw_numbers);
  EXPECT_EQ(qp_com->plot.xx, &qp_save_com[1].plot.x);
  EXPECT_EQ(qp_com->plot.yy, &qp_save_com[1].plot.y);
  // Defaults that later layers rely on.
  EXPECT_EQ(qp_com->symbol.type, "circle_dot");
  EXPECT_EQ(qp_com->arrow.head_type.view(), "filled_arrow_hea");
  EXPECT_EQ(qp_com->grid_line.color, "light_grey");
  EXPECT_EQ(qp_com->grid_line.width, 1);
  EXPECT_EQ(qp_com->text_spacing_factor, 0.6000000238418579);
  EXPECT_EQ(qp_com->plot.x.major_tick_len, 0.10000000149011612);
  EXPECT_EQ(qp_com->text_background, "not_set");
  qp_restore_state();
  EXPECT_EQ(ix_qp_com, 0);
}

// A push copies the current state, and a pop throws away every change made since then. Because yy
// points into the top element, writing 99 through it leaves element 1's y.max at 7.
TEST_F(QpStateTest, ChangesAfterAPushVanishWithItsPop) {
  qp_save_state(false);
  qp_com->margin.x1 = 0.5;
  qp_com->plot.y.max = 7;
  qp_save_state(true);
  qp_com->symbol.color = "red";
  qp_com->margin.x1 = 2;
  qp_com->plot.yy->max = 99;  // through the reference: this state's own axis
  EXPECT_EQ(qp_save_com[1].plot.y.max, 7);
  qp_restore_state();
  EXPECT_EQ(qp_com->symbol.color, "black");
  EXPECT_EQ(qp_com->margin.x1, 0.5);
  EXPECT_EQ(qp_com->plot.yy->max, 7);
  qp_restore_state();
}

// The choice of axis for xx follows x_is_active_axis at push time. When it is false, xx aims at
// the new element's x2, while yy still aims at its y.
TEST_F(QpStateTest, PushWithX2ActiveAimsAtItsOwnX2) {
  qp_save_state(false);
  qp_com->plot.x_is_active_axis = false;
  qp_save_state(false);
  EXPECT_EQ(qp_com->plot.xx, &qp_save_com[2].plot.x2);
  EXPECT_EQ(qp_com->plot.yy, &qp_save_com[2].plot.y);
}

// The stack holds 21 elements: the base plus 20 pushes. The 21st push is fatal, so it runs in a
// child process. With exit_on_error turned off, the push is refused and the depth stays at 20.
TEST_F(QpStateTest, TwentyPushesAndNoMore) {
  for (int k = 0; k < 20; ++k) qp_save_state(true);
  EXPECT_EQ(ix_qp_com, 20);
  const auto r = test_support::run_child([] { qp_save_state(false); });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.out.find("[FATAL | "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("qp_save_state:\n    TRYING TO SAVE TOO MANY STATES!\n"), std::string::npos) << r.out;
  // With exit_on_error off the stack stays within its 21 elements.
  support::global_com.exit_on_error = false;
  qp_save_state(true);
  support::global_com.exit_on_error = true;
  EXPECT_EQ(ix_qp_com, 20);
  for (int k = 0; k < 20; ++k) qp_restore_state();
  EXPECT_EQ(ix_qp_com, 0);
}

// Popping at depth 0 is fatal and must end the child with a nonzero code.
TEST_F(QpStateTest, PopWithNothingPushedIsFatal) {
  const auto r = test_support::run_child([] { qp_restore_state(); });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.out.find("qp_restore_state:\n    NO STATE TO RESTORE!\n"), std::string::npos) << r.out;
}

// Closing a page brings the depth back to 0. The next page then starts from defaults: margin 0 and
// a black symbol colour, not the values set on the page before.
TEST_F(QpStateTest, NewPageStartsFromTheBaseState) {
  open_ps("a.ps");
  qp_set_margin(1, 1, 1, 1);
  qp_com->symbol.color = "blue";
  qp_close_page();
  EXPECT_EQ(ix_qp_com, 0);
  open_ps("b.ps");
  EXPECT_EQ(qp_com->margin.x1, 0);
  EXPECT_EQ(qp_com->symbol.color, "black");
  EXPECT_EQ(qp_com->page.x2, 8);
}

}  // namespace
