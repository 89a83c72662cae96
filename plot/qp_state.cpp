// The stack of plot states: every page and every drawing operation works on
// a copy of the state below it, so its changes vanish when it is done.
#include "plot/pgplot_interface.hpp"
#include "plot/quick_plot.hpp"
#include "support/err_exit.hpp"
#include "support/out_io.hpp"

namespace plot {

void qp_report(int level, std::string_view routine, std::string_view line) {
  support::out_io_line12(level, routine, {line});
  if (level >= 8 && support::global_com.exit_on_error) support::err_exit();
}

void qp_init_com_struct() {
  qp_com = &qp_save_com[0];
  qp_com->plot.x2.draw_numbers = false;
  qp_com->plot.y2 = qp_com->plot.x2;
  qp_com->plot.x_is_active_axis = true;
  qp_com->plot.y_is_active_axis = true;
}

void qp_save_state(bool buffer_basic) {
  if (buffer_basic) qp_save_state_basic();
  if (ix_qp_com >= qp_max_states) {
    qp_report(8, "qp_save_state", "TRYING TO SAVE TOO MANY STATES!");
    // Without the exit the batch just begun is ended and nothing is pushed:
    // the stack never reaches past its last element.
    if (buffer_basic) qp_restore_state_basic();
    return;
  }
  if (ix_qp_com == 0) qp_init_com_struct();
  ++ix_qp_com;
  qp_save_com[ix_qp_com] = qp_save_com[ix_qp_com - 1];
  qp_com = &qp_save_com[ix_qp_com];
  qp_com->buffer = buffer_basic;
  qp_plot_struct& p = qp_com->plot;
  p.xx = p.x_is_active_axis ? &p.x : &p.x2;
  p.yy = p.y_is_active_axis ? &p.y : &p.y2;
}

void qp_restore_state() {
  if (ix_qp_com <= 0) {
    qp_report(8, "qp_restore_state", "NO STATE TO RESTORE!");
    return;
  }
  if (qp_com->buffer) qp_restore_state_basic();
  --ix_qp_com;
  qp_com = &qp_save_com[ix_qp_com];
}

void qp_wait_to_flush(bool wait) { qp_wait_to_flush_basic(wait); }

}  // namespace plot
