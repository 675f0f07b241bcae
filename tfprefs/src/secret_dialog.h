#pragma once
// The library's password dialog: asks for one secret (a COptionProperty
// secret_ bit) over parent. True with the answer on OK.
#include <string>

namespace ui {
class Window;
}

namespace tfprefs {

inline constexpr int IDD_SECRET = 10040;
inline constexpr int IDC_SECRET_PROMPT = 1000;
inline constexpr int IDC_SECRET_EDIT = 1050;

bool ask_secret(ui::Window* parent, unsigned secret, std::string& answer);
// The most bytes the secret holds: 4 for PINs and P-ARS numbers, 32 for the
// POP3 password.
int secret_limit(unsigned secret);

}  // namespace tfprefs
