#pragma once
// The batch predictor's dialog templates and resources.
#include "ui/dialog.h"

namespace tfbatch {

// The progress window's icon (ours: the template names none).
enum : int { IDC_ABOUT_ICON_PROGRESS = 1003 };

const ui::DialogTemplate& batch_template();     // 130 "レース一括予想"
const ui::DialogTemplate& result_template();    // 132 "結果"
const ui::DialogTemplate& progress_template();  // 133 "実行中"
const ui::DialogTemplate& about_template();     // 100
// Registers the templates and icon 128 once.
void register_resources();

}  // namespace tfbatch
