#pragma once
// The start-up picture: an open of the data context runs under a topmost
// window showing a logo, with the modules' progress texts in a band at its
// bottom. Without a picture, or without a window layer, the open runs
// without a window.
#include <functional>

#include "ui/handle.h"

enum class LogoOccasion { first_open, reopen };

// Runs open under the picture of the occasion and answers its result.
int run_under_logo(LogoOccasion occasion, const std::function<int()>& open);
// The start-up window while an open runs under it, else 0.
ui::Handle logo_window();
