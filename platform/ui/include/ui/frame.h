#pragma once
// The shell the programs' windows live in: documents and views
// (ui/view.h), frames and their command routing (ui/frame_window.h), the
// multiple-document frame (ui/mdi.h), splitters (ui/splitter.h) and tab
// pages (ui/tab_pages.h).
#include "ui/frame_window.h"
#include "ui/mdi.h"
#include "ui/splitter.h"
#include "ui/tab_pages.h"
#include "ui/view.h"
