#pragma once
// The builder's dialog templates (3000 to 3015), made once and registered in
// the host program's template table.
#include "ui/dialog.h"

namespace tfbuild {

const ui::DialogTemplate& builder_template();     // 3011 "理論構築"
const ui::DialogTemplate& race_group_template();  // 3000 "レース群の選択"
const ui::DialogTemplate& date_page_template();   // 3001 "日時・競馬場"
const ui::DialogTemplate& meeting_page_template();  // 3004 "開催"
const ui::DialogTemplate& grade_page_template();  // 3003 "重賞"
const ui::DialogTemplate& dist_template();        // 3008 "距離・馬場"
const ui::DialogTemplate& age_template();         // 3010 "年齢・クラス"
const ui::DialogTemplate& bet_template();         // 3009 "配当"
const ui::DialogTemplate& pace_template();        // 3007 "ペース・馬場状態"
const ui::DialogTemplate& autorun_template();     // 3014 "自動運転"
const ui::DialogTemplate& item_select_template();  // 3015 "理論項目の選択"
const ui::DialogTemplate& theory_name_template();  // 3013 "理論名の入力"

// Every template of the builder, registered on first use.
void register_builder_templates();

}  // namespace tfbuild
