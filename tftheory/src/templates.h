#pragma once
// The theory editor's dialog templates (100, 130 to 137), made once.
#include "ui/dialog.h"

namespace tftheory {

const ui::DialogTemplate& theory_list_template();  // 130 "ユーザ理論設定"
const ui::DialogTemplate& about_template();        // 100 "tftheoryのﾊﾞｰｼﾞｮﾝ情報"
const ui::DialogTemplate& category_template();     // 131 "ｶﾃｺﾞﾘ選択" / "ｶﾃｺﾞﾘ一覧"
const ui::DialogTemplate& search_template();       // 132 "検索"
const ui::DialogTemplate& download_template();     // 133 "理論のダウンロード"
const ui::DialogTemplate& editor_template();       // 134 "ユーザ理論設定"
const ui::DialogTemplate& uid_template();          // 135 "UID値の設定"
const ui::DialogTemplate& deleted_template();      // 137 "削除済み理論一覧"

}  // namespace tftheory
