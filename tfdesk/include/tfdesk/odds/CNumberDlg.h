#pragma once
// The number entry (288): a whole number of 0 to 9999 in an edit with a
// spin button, "00円" after it (the number counts hundreds of yen); the
// odds simulator's bet grids ask a stake with it. Opens centred on the
// mouse pointer. The caller sets m_value, runs it and, on id::ok, reads
// m_value; Cancel leaves it as it was.
#include "ui/dialog.h"

namespace tfdesk {

class CNumberDlg : public ui::Dialog {
public:
    enum : int { IDD = 288, IDC_VALUE = 2331, IDC_SPIN = 4576 };
    static constexpr int min_value = 0, max_value = 9999;
    explicit CNumberDlg(ui::Window* parent = nullptr);
    ~CNumberDlg() override;
    int m_value = 0;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
};

}  // namespace tfdesk
