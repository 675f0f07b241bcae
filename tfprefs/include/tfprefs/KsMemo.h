#pragma once
// The user's memo on one entity (a horse, sire, jockey, stable, race result
// or race card): the memo input dialog for it, and the memo search dialog,
// which opens a listed memo's window by sending the main frame
// WM_OPEN_BYKIND (tfbase/frame_messages.h). The memos are the query
// library's (tflogic/userfile.h).
#include <string>

#include "tfprefs/export.h"

namespace ui {
class Window;
}

class TFPREFS_API KsMemo {
public:
    KsMemo();
    // kind: the memo kind character '0' horse, '1' sire, '2' jockey,
    // '3' stable, '4' race result, '5' race card.
    KsMemo(int kind, const std::string& code, const std::string& title);
    KsMemo(const KsMemo&);
    KsMemo& operator=(const KsMemo&);
    virtual ~KsMemo();

    // The search dialog, modal over parent; answers its end code.
    int Search(ui::Window* parent);
    // The input dialog for this entity; 2 (cancel) without showing anything
    // when the code or title is empty or the kind is none of '0'-'5'.
    int ViewInput(ui::Window* parent);
    // Whether the entity has a memo (0 without a code or kind).
    int IsMemoExist();

    std::string m_code;
    std::string m_title;
    int m_kind = 0;
};
