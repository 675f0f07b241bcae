#pragma once
// The answer of a virtual grid's cell request, one routine for every window
// whose grid asks for its cells (totals, profiles, theory results).
#include <cstdint>
#include <string>

struct GridCellRequest;

namespace tfdesk {

// Fills the request: caption, data, colours, link flag (1: a link cell),
// bold (any non-zero value is stored as 1) and alignment (0 left, 1 centre,
// 2 right).
void set_celldata(GridCellRequest& rq, const std::string& caption, const std::string& data, std::uint32_t text_color,
                  std::uint32_t back_color, std::int16_t link, int bold, std::uint16_t align);

}  // namespace tfdesk
